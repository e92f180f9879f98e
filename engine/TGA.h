// TGA: true-colour Truevision TGA pictures to and from pictures.
//
// DecodeTGA reads image type 2 (raw) and 10 (run-length encoded), 24 or 32 bits, no colour
// map; the image-ID field is skipped and bit 5 of the descriptor (top row first) is honoured.
// EncodeTGA writes the same subset with a bottom-left origin and no image ID, so readers that
// assume the pixels start at byte 18 agree.
// Does not: read or write colour-mapped, grey, 8- or 16-bit pictures, or open files
// (LMO2Textures reads them and makes the textures; the tools write them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Picture.h"

// A whole file's bytes into R, G, B (24-bit) or R, G, B, A (32-bit), bottom row first.
// False (message holds the text the demo shows) when refused; fileName and fromResource
// shape the text.
bool DecodeTGA(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message);
// What the reader shows when a file's bytes cannot be read: "Couldn't read file" in a file,
// "Unable to read from resource" in a resource.
TPictureMessage TGAReadFailure(const std::string& fileName, bool fromResource);

// 24-bit for 3 channels, 32-bit (8 alpha bits) for 4; image type 10 when runLength, else 2.
// Runs never cross a row, as the format asks; the reader would accept them either way.
// Throws std::invalid_argument for an image CheckImage refuses.
std::vector<uint8_t> EncodeTGA(const TImage& image, bool runLength);
