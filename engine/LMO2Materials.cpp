/*
 * Caches textures by file name and sets the fixed render-state recipes that meshes draw with.
 * GetTexture and GetTGATexture load through LMO2Textures only when the registry has no entry for
 * the name, and then append the result. BindTexture and Material::Apply's modes 0 and 1 start from
 * ResetRenderState, so each of those draws begins without texture generation, texturing or
 * blending.
 */
#include "engine/LMO2Materials.h"

#include "platform/GLDraw.h"

#include "engine/LMO2Textures.h"

namespace {

// Every picture loaded so far, in registration order; entries are never removed.
std::vector<TTexRegItem> registry;

}  // namespace

const std::vector<TTexRegItem>& TextureRegistry() { return registry; }

uint32_t FindTexture(const std::string& name) {
  // The last match wins, so the whole list is scanned.
  uint32_t found = NoTexture;
  for (const TTexRegItem& item : registry)
    if (item.Name == name) found = item.Texture;
  return found;
}

void RegisterTexture(const std::string& name, uint32_t texture) {
  registry.push_back(TTexRegItem{name, texture});
}

uint32_t GetTexture(const std::string& fileName) {
  uint32_t texture = FindTexture(fileName);
  // texture starts as NoTexture, and LoadTexture leaves it unchanged on a failed load or an
  // unrecognised extension. That NoTexture is what gets registered, so the next call tries the
  // load again.
  if (texture == NoTexture) {
    LoadTexture(fileName, texture, false);
    RegisterTexture(fileName, texture);
  }
  return texture;
}

uint32_t GetTGATexture(const std::string& fileName) {
  uint32_t texture = FindTexture(fileName);
  // Looked up in the same registry as GetTexture. A name first loaded there comes back with
  // CreateTexture's filters rather than TextureFilter's.
  if (texture == NoTexture) {
    LoadTGAFile(fileName, texture);
    RegisterTexture(fileName, texture);
  }
  return texture;
}

void ResetRenderState() {
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glColor4f(1, 1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

void BindTexture(uint32_t texture) {
  ResetRenderState();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(1, 1, 1, 1);
}

void EnableSphereMap() {
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
}

void DisableSphereMap() {
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
}

void ResetMaterial() {
  const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
}

Material::Material()
    : Texture(0),
      Blend(false),
      SphereMap(false),
      Mode(0),
      Color{0, 0, 0, 0},
      BlendColor{0, 0, 0, 0},
      AlphaBlend(false) {}

// Mode 0 sets Color, or BlendColor instead when Blend is on, summed onto the frame with GL_ONE,
// GL_ONE. Mode 1 binds Texture with a white colour, which Blend replaces by BlendColor. Sphere
// mapping comes back only when SphereMap asks, as ResetRenderState switched it off. Any other Mode
// leaves the previous draw's state in place.
void Material::Apply() const {
  if (Mode == 0) {
    ResetRenderState();
    glColor4f(Color.R, Color.G, Color.B, Color.A);
    if (Blend) {
      glEnable(GL_BLEND);
      glColor4f(BlendColor.R, BlendColor.G, BlendColor.B, BlendColor.A);
      glBlendFunc(GL_ONE, GL_ONE);
    } else {
      glDisable(GL_BLEND);
    }
  } else if (Mode == 1) {
    ResetRenderState();
    BindTexture(Texture);
    if (SphereMap) EnableSphereMap();
    if (Blend) {
      glColor4f(BlendColor.R, BlendColor.G, BlendColor.B, BlendColor.A);
      if (AlphaBlend)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      else
        glBlendFunc(GL_SRC_COLOR, GL_DST_COLOR);
      glEnable(GL_BLEND);
    }
  }
}
