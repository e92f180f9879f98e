// BMP: uncompressed 24-bit Windows bitmaps to and from pictures.
//
// DecodeBMP reads the 14-byte file header and an information header of 40 bytes or more
// (BITMAPINFOHEADER and its later versions), rows padded to 4 bytes, bottom-up or top-down
// (negative height), the colour table skipped. EncodeBMP writes what it reads: a 40-byte
// header, no colour table, bottom-up rows, so DecodeBMP gives the image's pixels back.
// Does not: read or write palettes, bit fields, 16- or 32-bit pixels or compressed bitmaps,
// or open files (LMO2Textures reads them, the tools write them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Picture.h"

// A whole file's bytes into 3-channel R, G, B, bottom row first. False (message holds the
// "BMP Unit" text the demo shows) when refused; fileName and fromResource shape the text.
bool DecodeBMP(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message);

// The file's bytes; the alpha of a 4-channel image is dropped. Throws std::invalid_argument
// for an image CheckImage refuses.
std::vector<uint8_t> EncodeBMP(const TImage& image);
