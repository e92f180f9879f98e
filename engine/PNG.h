// PNG: 8-bit pictures to and from PNG bytes (screenshots, capture frames, tools, tests).
//
// Pixels are rows packed without gaps, top row first (the file's own order), 3 channels
// (R, G, B) or 4 (R, G, B, A). Encoding is without interlace and deterministic: the same
// pixels and compression always give the same bytes.
// Does not: open files (platform/Files does), touch GL, keep any state, or read pictures
// over MaxPictureSide a side. The demo's
// textures never come from PNG files; this is only for pictures the programs write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Default: libpng's own compression and filters (screenshots keep the bytes they always had).
// Fast: several times cheaper to encode for files about as large (video frames, where
// encoding would otherwise cost more than drawing; bench/CaptureCost.cpp).
enum class TPNGCompression { Default, Fast };

// The file's bytes; empty when the size or channel count is bad or libpng fails.
std::vector<uint8_t> EncodePNG(const uint8_t* pixels, int32_t width, int32_t height,
                               int32_t channels,
                               TPNGCompression compression = TPNGCompression::Default);

// Any PNG libpng reads, converted to channels (3 or 4; a missing alpha reads as 255).
// False (width, height 0 and pixels empty) when refused.
bool DecodePNG(const uint8_t* bytes, size_t size, int32_t channels, int32_t& width,
               int32_t& height, std::vector<uint8_t>& pixels);
