/*
 * Makes square textures and fills them from the lower-left corner of the frame, sizing them by the
 * picture's scale and by the driver's support for non-power-of-two textures. CreateRenderTexture
 * allocates a texture once. Each pass then calls SetRenderViewport, draws, and calls
 * CopyToTexture, which copies the corner in and restores the picture viewport.
 */
#include "engine/LMO2RenderTexture.h"

#include "platform/GLDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Lumo2.h"

namespace {
bool HasNonPowerOfTwoTextures() {
  int major = 0;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  // The major version is the leading integer of the GL_VERSION string, e.g. 2 from "2.1". A
  // missing string leaves 0, so only the extension list decides.
  if (version) std::sscanf(version, "%d", &major);
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return major >= 2 ||
         (extensions && std::strstr(extensions, "GL_ARB_texture_non_power_of_two") != nullptr);
}
}  // namespace

uint32_t CreateRenderTexture(int32_t size) {
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  if (size <= 0 || size > largest) return 0;
  // Pending errors are drained first, so the check after glTexImage2D sees only that call's own
  // failure.
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Texels stay undefined until the first CopyToTexture, so no pixels are handed over.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

int32_t ChooseRenderTextureSize(int32_t size, float scale, int32_t pictureHeight,
                                bool nonPowerOfTwo) {
  const int32_t cap = std::max(1, pictureHeight);
  const int32_t scaled = std::clamp(int32_t(std::lround(double(size) * double(scale))), 1, cap);
  if (nonPowerOfTwo) return scaled;
  int32_t below = 1;
  while (below <= scaled / 2) below *= 2;
  if (below == scaled) return scaled;
  return below <= cap / 2 ? below * 2 : below;
}

int32_t RenderTextureSizeFor(int32_t size) {
  return ChooseRenderTextureSize(size, PictureScale(), PictureHeight(), HasNonPowerOfTwoTextures());
}

void SetRenderViewport(int32_t size) { glViewport(0, 0, size, size); }

void CopyToTexture(uint32_t texture, int32_t size) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size, size);
  SetPictureViewport();
}

TTexCoord NormalToTexCoord(TVec3 n) { return MakeTexCoord(n.X * 0.5f + 0.5f, n.Y * 0.5f + 0.5f); }

void ClearStencilValue() { glClearStencil(0); }
