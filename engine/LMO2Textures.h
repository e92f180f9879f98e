// LMO2Textures: picture files (BMP, JPEG, TGA) into OpenGL textures.
//
// A load reads the file (or a resource), has the format's own unit (engine/BMP, engine/JPEG,
// engine/TGA) decode the bytes into tightly packed 8-bit RGB or RGBA, red first, bottom row
// first, and makes the texture; the creation steps are the only ones that talk to GL.
// Failures are shown once through the message module with the reader's own caption and
// text; the Load* calls then return false and leave the texture variable as it was.
// File names are kept exactly as the caller gives them (messages, resource names);
// "\" becomes "/" only when the file is opened.
// Resource mode reads from an in-memory table of named pictures (empty in the demo).
// LoadTGAFile is the file-only TGA load of the overlays, whose textures follow TextureFilter.
// Does not: decode (the format units do), cache (see LMO2Materials), or scale pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Picture.h"

// Which reader a file name selects (by its last four characters, upper-cased).
enum class TPictureReader { None, BMP, JPG, TGA };
TPictureReader ReaderForName(const std::string& fileName);
const char* ReaderName(TPictureReader reader);  // "bmp", "jpeg", "tga", "none"

// Opens the source (file, or resource by the name before the first ".") and decodes it;
// on failure message holds what the reader shows (nothing is shown here).
bool ReadPicture(TPictureReader reader, const std::string& fileName, bool fromResource,
                 TPicture& picture, TPictureMessage& message);

// Resource table: type is "BMP", "JPEG" or "TGA"; name is matched exactly.
void AddPictureResource(const std::string& name, const std::string& type,
                        std::vector<uint8_t> bytes);
void ClearPictureResources();

// Process-wide options for textures created from now on.
// Filter: 0 nearest, 1 linear, 2 linear with mipmaps (initially 2; read by CreateTGATexture only).
void SetTextureFilter(uint8_t mode);
// Clamp: GL_CLAMP in S and T when true, GL_REPEAT otherwise (initially false; both creators).
void SetTextureClamp(bool clamp);
uint8_t TextureFilter();
bool TextureClamp();

// Picks the reader by extension (".BMP", ".JPG", ".TGA"); no match: nothing happens.
void LoadTexture(const std::string& fileName, uint32_t& texture, bool fromResource);
bool LoadBMPTexture(const std::string& fileName, uint32_t& texture, bool fromResource);
bool LoadJPGTexture(const std::string& fileName, uint32_t& texture, bool fromResource);
bool LoadTGATexture(const std::string& fileName, uint32_t& texture, bool fromResource);

// New mipmapped texture from bottom-first pixels (GL_RGBA, anything else is read as GL_RGB);
// GL_MODULATE, wrap by TextureClamp, GL_LINEAR / GL_LINEAR_MIPMAP_NEAREST. Rows are tightly
// packed (unpack alignment 1). Needs a current GL context.
uint32_t CreateTexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels);

// Reads a TGA file; false (message shown, texture unchanged) when refused.
bool LoadTGAFile(const std::string& fileName, uint32_t& texture);
// New mipmapped texture, filters by TextureFilter (0 nearest, 1 linear, 2 linear + mipmap
// linear, other values leave GL's defaults), wrap by TextureClamp, GL_MODULATE.
uint32_t CreateTGATexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels);
