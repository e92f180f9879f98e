// Picture: the records the picture formats read into and write from, and what they share.
//
// A reader (DecodeBMP, DecodeTGA, DecodeJPG) turns a whole file's bytes into a TPicture,
// bottom row first as OpenGL takes it, or into the message the demo shows for that file;
// a writer (EncodeBMP, EncodeTGA, EncodeJPG) turns a TImage, top row first as pictures are
// drawn, into a file's bytes. Each format lives in its own unit beside this one.
// Does not: open files, touch GL or SDL, or keep any state.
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

// A picture to write: rows packed without gaps, top row first.
struct TImage {
  int Width = 0;
  int Height = 0;
  int Channels = 3;             // 3: R, G, B; 4: R, G, B, A
  std::vector<uint8_t> Pixels;  // Width * Height * Channels bytes, top row first
};

// True for sides of 1 to MaxPictureSide whose product stays under the readers' pixel limit
// (64 megapixels), so that a forged header never becomes a huge allocation.
bool PictureSizeAcceptable(int64_t width, int64_t height);
// The text of a picture the file holds completely but that no reader takes.
std::string PictureTooLargeText(const std::string& fileName);

// Throws std::invalid_argument unless the image has sides of 1 to 65535, 3 or 4 channels
// and exactly Width * Height * Channels bytes: what every writer needs.
void CheckImage(const TImage& image);

// Turns rows stored top row first into bottom row first (and back).
void FlipRows(std::vector<uint8_t>& pixels, size_t rowBytes, int32_t height);
// Exchanges bytes 0 and 2 of count consecutive 3-byte pixels in place.
void SwapRedBlue(void* pixels, int32_t count);
// dest[0..3] = source[2], source[1], source[0], source[3].
void CopySwapPixel(const void* source, void* dest);

// Little-endian fields, as every picture header stores them.
uint16_t ReadU16LE(const uint8_t* at);
uint32_t ReadU32LE(const uint8_t* at);
void PutU16LE(std::vector<uint8_t>& out, uint32_t value);  // the low 16 bits
void PutU32LE(std::vector<uint8_t>& out, uint32_t value);
