#include "runtime/FrameCapture.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/Lumo2.h"

namespace {
std::vector<uint8_t> framePixels;  // read-back buffer, kept for the next frame

// libpng reports errors by longjmp; everything it touches stays inside this function.
bool Encode(std::FILE* file, const uint8_t* rgb, int32_t width, int32_t height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb + size_t(y) * size_t(width) * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool WritePng(const std::string& fileName, const uint8_t* rgb, int32_t width, int32_t height) {
  if (!rgb || width <= 0 || height <= 0) return false;
  std::FILE* file = std::fopen(fileName.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "FrameCapture: [%s] cannot create\n", fileName.c_str());
    return false;
  }
  bool ok = Encode(file, rgb, width, height);
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "FrameCapture: [%s] cannot write\n", fileName.c_str());
  return ok;
}

bool SaveFramePng(const std::string& fileName) {
  framePixels.resize(size_t(800) * 600 * 3);
  if (!ReadFramePixels(framePixels.data(), 800, 600)) {
    std::fprintf(stderr, "FrameCapture: [%s] cannot read the picture back\n", fileName.c_str());
    return false;
  }
  return WritePng(fileName, framePixels.data(), 800, 600);
}
