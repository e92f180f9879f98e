// LMO2Textures: picture files (BMP, JPEG, TGA) into OpenGL textures.
//
// Each reader is split in two: a pure decoder (bytes -> tightly packed 8-bit RGB or RGBA,
// red first, bottom row first; no GL) and CreateTexture, the only step that talks to GL.
// Failures are shown once through the message module with the reader's own caption and
// text; the Load* calls then return false and leave the texture variable as it was.
// File names are kept exactly as the caller gives them (messages, resource names);
// "\" becomes "/" only when the file is opened.
// Resource mode reads from an in-memory table of named pictures (empty in the demo).
// Does not: cache (see LMO2Materials), scale pictures, or read palettes and 16-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest width or height any reader accepts; larger pictures are refused before allocating.
constexpr int32_t MaxPictureSide = 16384;

// A decoded picture: Width x Height pixels of Channels bytes (3 = R,G,B; 4 = R,G,B,A),
// rows packed without gaps, bottom row first.
struct TPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 0;
  std::vector<uint8_t> Pixels;
};

// What a refusing reader shows: caption and text exactly as the user sees them.
struct TPictureMessage {
  std::string Caption;
  std::string Text;
};

// Which reader a file name selects (by its last four characters, upper-cased).
enum class TPictureReader { None, BMP, JPG, TGA };
TPictureReader ReaderForName(const std::string& fileName);
const char* ReaderName(TPictureReader reader);  // "bmp", "jpeg", "tga", "none"

// Pure decoders over a whole file's bytes. fileName and fromResource only shape the message.
bool DecodeBMP(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message);
bool DecodeJPG(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message);
bool DecodeTGA(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message);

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
// A new texture name, bound to GL_TEXTURE_2D, with GL_MODULATE and wrap S and T by
// TextureClamp (GL_CLAMP, else GL_REPEAT); filters and pixels are the caller's.
uint32_t BindNewTexture();
// Fills the bound texture's whole mipmap chain from tightly packed rows: RGBA when format
// is GL_RGBA, anything else RGB. GL_UNPACK_ALIGNMENT is left as found.
void UploadMipmaps(uint16_t width, uint16_t height, uint16_t format, const void* pixels);

// Exchanges bytes 0 and 2 of count consecutive 3-byte pixels in place.
void SwapRedBlue(void* pixels, int32_t count);
// dest[0..3] = source[2], source[1], source[0], source[3].
void CopySwapPixel(const void* source, void* dest);
