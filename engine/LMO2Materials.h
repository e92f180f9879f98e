// LMO2Materials: the texture registry, the fixed render-state recipes, and Material.
//
// The registry maps a file name (exact, case-sensitive, as asked for) to the texture its
// load produced; it only grows, one entry per registration, and a failed load is
// registered as NoTexture (so it is tried again, and appended again, on the next request).
// Render state is set by small fixed recipes instead of being saved and restored.
// Does not: delete textures, or own the picture readers (LMO2Textures, TGA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/LMO2Types.h"

// A texture name that no load produced: all bits set.
constexpr uint32_t NoTexture = 0xFFFFFFFFu;

struct TTexRegItem {
  std::string Name;  // file name exactly as asked for
  uint32_t Texture;  // what the load produced, or NoTexture
};

// The registry, first registration first.
const std::vector<TTexRegItem>& TextureRegistry();
// Texture of the last entry named name, or NoTexture.
uint32_t FindTexture(const std::string& name);
void RegisterTexture(const std::string& name, uint32_t texture);
// Cached loads: LoadTexture (file mode) / LoadTGAFile once per name; NoTexture on failure.
uint32_t GetTexture(const std::string& fileName);
uint32_t GetTGATexture(const std::string& fileName);

// Texture generation S/T off, colour (1,1,1,1), GL_TEXTURE_2D off, GL_BLEND off.
void ResetRenderState();
// ResetRenderState, then GL_TEXTURE_2D on with texture bound, colour (1,1,1,1).
void BindTexture(uint32_t texture);
// Sphere-map texture generation for S and T (the mode is set once at GL start-up).
void EnableSphereMap();
void DisableSphereMap();
// Lighting material for front and back: ambient 0.2, diffuse 0.8, no specular or emission.
void ResetMaterial();

// How a mesh with material draws: Mode 0 plain colour, 1 textured, others apply nothing.
class Material {
 public:
  Material();  // Texture 0, everything else zero, false or empty
  void Apply() const;

  uint32_t Texture;
  std::string Name;  // not read by anything
  bool Blend;
  bool SphereMap;  // Mode 1 only
  int32_t Mode;
  TColor4 Color;            // Mode 0 colour
  TColor4 BlendColor;       // current colour while blending
  bool AlphaBlend;          // Mode 1 with Blend: by source alpha instead of by colour
  std::string TextureName;  // not read by anything
};
