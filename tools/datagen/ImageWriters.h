// ImageWriters: the picture formats the demo reads, written from 8-bit pixels.
//
// A TImage holds rows top row first (the order pictures are drawn in); each writer puts
// the rows in its format's own order. JPEG through libjpeg (baseline, 4:2:0, no EXIF);
// TGA as image type 2 (raw) or 10 (run-length encoded), 24 or 32 bits, bottom-left origin,
// no image ID and no colour map, so that readers that assume pixels at byte 18 agree.
// Does not: write BMP, palettes or progressive JPEG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TImage {
  int Width = 0;
  int Height = 0;
  int Channels = 3;             // 3: R, G, B; 4: R, G, B, A
  std::vector<uint8_t> Pixels;  // Width * Height * Channels bytes, top row first
};

// Quality 1..100. Alpha of a 4-channel image is dropped (JPEG has none).
std::vector<uint8_t> EncodeJpeg(const TImage& image, int quality);

// 24-bit for 3 channels, 32-bit (8 alpha bits) for 4. Runs never cross a row, as the
// format asks; the demo's reader would accept them either way.
std::vector<uint8_t> EncodeTga(const TImage& image, bool runLength);
