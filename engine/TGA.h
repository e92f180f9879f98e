// TGA: the file-only TGA reader used for overlays, whose textures follow TextureFilter.
//
// Decoding is shared with LMO2Textures (same subset, same messages); only texture creation
// differs. CopySwapPixel is the one in LMO2Textures.
// Does not: read resources or colour-mapped, 8-bit or 16-bit pictures.
#pragma once

#include <cstdint>
#include <string>

#include "engine/LMO2Textures.h"

// Reads a TGA file; false (message shown, texture unchanged) when refused.
bool LoadTGAFile(const std::string& fileName, uint32_t& texture);

// New mipmapped texture, filters by TextureFilter (0 nearest, 1 linear, 2 linear + mipmap
// linear, other values leave GL's defaults), wrap by TextureClamp, GL_MODULATE.
uint32_t CreateTGATexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels);
