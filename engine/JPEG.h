// JPEG: JPEG pictures to and from pictures, through libjpeg(-turbo).
//
// DecodeJPG reads any picture libjpeg decodes into R, G, B at full size (alpha 255);
// compressed data that ends early or cannot be decoded is refused rather than made up, and
// files of more than 100 scans are refused as built to be slow. EncodeJPG writes baseline
// JFIF, 4:2:0, optimised Huffman tables: the same pixels and quality always give the same
// bytes.
// Does not: read CMYK pictures or EXIF, write progressive files or alpha, or open files
// (LMO2Textures reads them, the tools write them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Picture.h"

// A whole file's bytes into 4-channel R, G, B, 255, bottom row first. False (message holds
// the "BMP Unit" text the demo shows) when refused; fileName and fromResource shape the text.
bool DecodeJPG(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message);
// What the reader shows for a file or resource it cannot decode.
TPictureMessage JPGReadFailure(const std::string& fileName, bool fromResource);

// Quality 1..100. The alpha of a 4-channel image is dropped (JPEG has none). Throws
// std::invalid_argument for an image CheckImage refuses, std::runtime_error when libjpeg fails.
std::vector<uint8_t> EncodeJPG(const TImage& image, int quality);
