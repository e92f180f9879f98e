/*
 * Helpers shared by the picture readers and writers: the size limit and its message, the writers'
 * image check, row flipping, red/blue byte swaps, and little-endian header fields.
 */
#include "engine/Picture.h"

#include <algorithm>
#include <stdexcept>

namespace {
// Pictures larger than this many pixels are refused: no demo picture comes close, and a
// forged header must not become a multi-gigabyte allocation.
constexpr uint64_t MaxPicturePixels = uint64_t(64) << 20;
}  // namespace

// The limit is 64 << 20 = 67,108,864 pixels. For example, 8192 x 8192 is exactly that and is
// accepted, while 16384 x 16384 passes the side limit but fails the product.
bool PictureSizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
         uint64_t(width) * uint64_t(height) <= MaxPicturePixels;
}

std::string PictureTooLargeText(const std::string& fileName) {
  // MaxPicturePixels >> 20 prints the pixel limit as 64.
  return "Couldn't load \"" + fileName + "\". Pictures over " + std::to_string(MaxPictureSide) +
         " pixels a side or " + std::to_string(MaxPicturePixels >> 20) +
         " megapixels are not supported.";
}

void CheckImage(const TImage& image) {
  // The 65535 bound is the largest side a 16-bit header field holds, which is how EncodeTGA stores
  // the width and height.
  if (image.Width <= 0 || image.Height <= 0 || image.Width > 65535 || image.Height > 65535 ||
      (image.Channels != 3 && image.Channels != 4) ||
      image.Pixels.size() != size_t(image.Width) * size_t(image.Height) * size_t(image.Channels))
    throw std::invalid_argument("image: bad size or channel count");
}

void FlipRows(std::vector<uint8_t>& pixels, size_t rowBytes, int32_t height) {
  // Rows are swapped in pairs moving inward from both ends. An odd middle row stays where it is,
  // and a height of 0 or 1 changes nothing.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels.begin() + ptrdiff_t(top * rowBytes),
                     pixels.begin() + ptrdiff_t((top + 1) * rowBytes),
                     pixels.begin() + ptrdiff_t(bottom * rowBytes));
}

void SwapRedBlue(void* pixels, int32_t count) {
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i, p += 3) std::swap(p[0], p[2]);
}

void CopySwapPixel(const void* source, void* dest) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(dest);
  d[0] = s[2];
  d[1] = s[1];
  d[2] = s[0];
  d[3] = s[3];
}

// For example, bytes 0x34 0x12 read as 0x1234.
uint16_t ReadU16LE(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

uint32_t ReadU32LE(const uint8_t* at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
         (uint32_t(at[3]) << 24);
}

void PutU16LE(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t((value >> 8) & 0xFF));
}

void PutU32LE(std::vector<uint8_t>& out, uint32_t value) {
  // The low half is written first, so all four bytes come out least significant first.
  PutU16LE(out, value & 0xFFFF);
  PutU16LE(out, value >> 16);
}
