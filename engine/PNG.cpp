#include "engine/PNG.h"

#include <png.h>
#include <zlib.h>
#ifdef KIVERA_HAVE_LIBDEFLATE
#include <libdeflate.h>  // its CRC-32 and Adler-32, several times faster than zlib's
#endif

#include <cstring>
#include <memory>

#include "engine/FastDeflate.h"
#include "engine/Picture.h"

namespace {
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

#ifdef KIVERA_HAVE_LIBDEFLATE
void AppendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// A chunk whose data is already at the end of out, after its length and type.
void EndChunk(std::vector<uint8_t>& out, size_t typeAt) {
  const uint32_t crc = libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt);
  AppendBigEndian(out, crc);
}

// to[i] = a[i] - b[i] mod 256, eight bytes at a time with no borrow crossing a byte: a
// plain loop does not vectorise at -O2 (the rows might overlap) and goes a byte a step.
void SubtractBytes(const uint8_t* a, const uint8_t* b, size_t size, uint8_t* to) {
  constexpr uint64_t High = 0x8080808080808080u;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    const uint64_t difference = ((x | High) - (y & ~High)) ^ ((x ^ ~y) & High);
    std::memcpy(to + i, &difference, 8);
  }
  for (; i < size; ++i) to[i] = uint8_t(a[i] - b[i]);
}

// Whether the Sub filter (the difference to the pixel on the left) leaves smaller
// differences than Up (to the pixel above), judged on every 64th row: Up suits still
// parts of a picture, Sub smooth horizontal gradients.
bool PreferSub(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels) {
  const size_t rowBytes = size_t(width) * size_t(channels), pixelBytes = size_t(channels);
  uint64_t up = 0, sub = 0;
  auto size = [](uint8_t difference) {
    return uint32_t(difference < 128 ? difference : 256 - difference);
  };
  for (int32_t y = 1; y < height; y += 64) {
    const uint8_t* row = pixels + size_t(y) * rowBytes;
    const uint8_t* above = row - rowBytes;
    for (size_t i = pixelBytes; i < rowBytes; ++i) {
      up += size(uint8_t(row[i] - above[i]));
      sub += size(uint8_t(row[i] - row[i - pixelBytes]));
    }
  }
  return sub < up;
}

// Fast compression without libpng, which can only deflate through zlib: every row with the
// same filter (Sub or Up), then FastDeflate (runs and repeated pixels, no match search) into
// one IDAT chunk. On demo frames a fifth of the time libdeflate's level 1 after Up took, for
// files about as large (bench/README.md, "PNG-directory capture").
bool EncodeFast(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
                std::vector<uint8_t>& out) {
  const size_t rowBytes = size_t(width) * size_t(channels);
  // Not a vector: every byte is written below, and zeroing them first would be one more
  // pass over the whole frame.
  const size_t filteredSize = (rowBytes + 1) * size_t(height);
  const std::unique_ptr<uint8_t[]> filtered(new uint8_t[filteredSize]);
  const bool sub = PreferSub(pixels, width, height, channels);
  const size_t pixelBytes = size_t(channels);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * rowBytes;
    uint8_t* to = filtered.get() + size_t(y) * (rowBytes + 1);
    *to++ = sub ? 1 : 2;
    if (sub) {
      std::memcpy(to, row, pixelBytes);
      SubtractBytes(row + pixelBytes, row, rowBytes - pixelBytes, to + pixelBytes);
    } else if (y == 0) {
      std::memcpy(to, row, rowBytes);
    } else {
      SubtractBytes(row, row - rowBytes, rowBytes, to);
    }
  }
  static const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.reserve(FastDeflateBound(filteredSize) + 64);  // the chunks around the stream
  out.assign(Signature, Signature + 8);
  AppendBigEndian(out, 13);
  size_t typeAt = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  AppendBigEndian(out, uint32_t(width));
  AppendBigEndian(out, uint32_t(height));
  // 8 bits, RGB or RGBA, deflate, adaptive filtering (each row names its filter), no interlace.
  out.insert(out.end(), {8, uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
  EndChunk(out, typeAt);
  const size_t lengthAt = out.size();
  AppendBigEndian(out, 0);
  typeAt = out.size();
  // The zlib wrapper: deflate with a 32 KB window, no dictionary, check bits that make the
  // two bytes a multiple of 31; the Adler-32 of the filtered rows after the stream.
  out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
  FastDeflate(filtered.get(), filteredSize, channels, out);
  AppendBigEndian(out, libdeflate_adler32(1, filtered.get(), filteredSize));
  const size_t compressed = out.size() - typeAt - 4;
  if (compressed > 0x7FFFFFFFu) return false;  // a chunk's length limit
  for (int i = 0; i < 4; ++i) out[lengthAt + size_t(i)] = uint8_t(compressed >> (24 - 8 * i));
  EndChunk(out, typeAt);
  AppendBigEndian(out, 0);
  typeAt = out.size();
  out.insert(out.end(), {'I', 'E', 'N', 'D'});
  EndChunk(out, typeAt);
  return true;
}
#endif

// libpng reports errors by longjmp; everything it touches stays inside this function, so no
// C++ object with a destructor lives across the jump.
bool Encode(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels,
            TPNGCompression compression, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Append, Flush);
  if (compression == TPNGCompression::Fast) {
    // Without libdeflate: run-length matches after the Sub filter, a seventh of the default's
    // time on demo frames, for files about 15% larger (zlib level 1 took a quarter more time).
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  }
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t rowBytes = size_t(width) * size_t(channels);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * rowBytes));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

std::vector<uint8_t> EncodePNG(const uint8_t* pixels, int32_t width, int32_t height,
                               int32_t channels, TPNGCompression compression) {
  std::vector<uint8_t> out;
  if (!pixels || width <= 0 || height <= 0 || (channels != 3 && channels != 4)) return out;
#ifdef KIVERA_HAVE_LIBDEFLATE
  if (compression == TPNGCompression::Fast) {
    if (!EncodeFast(pixels, width, height, channels, out)) out.clear();
    return out;
  }
#endif
  if (!Encode(pixels, width, height, channels, compression, out)) out.clear();
  return out;
}

bool DecodePNG(const uint8_t* bytes, size_t size, int32_t channels, int32_t& width,
               int32_t& height, std::vector<uint8_t>& pixels) {
  width = height = 0;
  pixels.clear();
  if (!bytes || (channels != 3 && channels != 4)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return false;
  if (image.width > uint32_t(MaxPictureSide) || image.height > uint32_t(MaxPictureSide)) {
    png_image_free(&image);
    return false;
  }
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    pixels.clear();
    return false;
  }
  width = int32_t(image.width);
  height = int32_t(image.height);
  return true;
}
