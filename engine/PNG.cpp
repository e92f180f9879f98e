#include "engine/PNG.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

#include "engine/Picture.h"

namespace {
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void Flush(png_structp) {}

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
    // Run-length matches after the Sub filter: a seventh of the default's time on demo
    // frames, for files about 15% larger (zlib level 1 took a quarter more time).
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
