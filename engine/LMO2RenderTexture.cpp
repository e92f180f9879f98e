#include "engine/LMO2RenderTexture.h"

#include <GL/gl.h>

#include "platform/Lumo2.h"

uint32_t CreateRenderTexture(int32_t size) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // Texels stay undefined until the first CopyToTexture, so no pixels are handed over.
  glTexImage2D(GL_TEXTURE_2D, 0, 4, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  return texture;
}

void SetRenderViewport(int32_t size) { glViewport(0, 0, size, size); }

void CopyToTexture(uint32_t texture, int32_t size) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size, size);
  glViewport(0, 0, GLWindow.Width, GLWindow.Height);
}

TTexCoord NormalToTexCoord(TVec3 n) { return MakeTexCoord(n.X * 0.5f + 0.5f, n.Y * 0.5f + 0.5f); }

void ClearStencilValue() { glClearStencil(0); }
