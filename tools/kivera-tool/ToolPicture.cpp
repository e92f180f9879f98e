// kivera-tool picture FILE [--png OUT]: runs a picture through the demo's readers and
// prints what they made of it, or the message they show when they refuse it.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/LMO2Textures.h"
#include "tools/kivera-tool/KiveraTool.h"
#include "tools/kivera-tool/Sha256.h"

namespace {

// The picture as 8-bit R, G, B, A, top row first (alpha 255 for RGB pictures).
std::vector<uint8_t> TopDownRGBA(const TPicture& picture) {
  const size_t width = size_t(picture.Width), height = size_t(picture.Height);
  const size_t channels = size_t(picture.Channels);
  std::vector<uint8_t> rgba(width * height * 4);
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* in = picture.Pixels.data() + (height - 1 - row) * width * channels;
    uint8_t* out = rgba.data() + row * width * 4;
    for (size_t x = 0; x < width; ++x) {
      out[x * 4 + 0] = in[x * channels + 0];
      out[x * 4 + 1] = in[x * channels + 1];
      out[x * 4 + 2] = in[x * channels + 2];
      out[x * 4 + 3] = channels == 4 ? in[x * channels + 3] : 255;
    }
  }
  return rgba;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  if (ok && setjmp(png_jmpbuf(png)))
    ok = false;
  else if (ok) {
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row)
      png_write_row(png, rgba.data() + size_t(row) * size_t(width) * 4);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return std::fclose(file) == 0 && ok;
}

int RunPicture(int argc, char** argv) {
  std::string fileName, pngPath;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
      pngPath = argv[++i];
    else if (fileName.empty() && argv[i][0] != '-')
      fileName = argv[i];
    else {
      std::fprintf(stderr, "usage: kivera-tool picture FILE [--png OUT]\n");
      return 2;
    }
  }
  if (fileName.empty()) {
    std::fprintf(stderr, "usage: kivera-tool picture FILE [--png OUT]\n");
    return 2;
  }
  const TPictureReader reader = ReaderForName(fileName);
  TPicture picture;
  TPictureMessage message;
  if (!ReadPicture(reader, fileName, false, picture, message)) {
    std::printf("%s: %s\n", message.Caption.c_str(), message.Text.c_str());
    return 1;
  }
  const std::vector<uint8_t> rgba = TopDownRGBA(picture);
  std::printf(
      "{\"file\": \"%s\", \"reader\": \"%s\", \"width\": %d, \"height\": %d, \"channels\": %d, "
      "\"rgba_sha256_top_down\": \"%s\"}\n",
      JsonEscape(fileName).c_str(), ReaderName(reader), picture.Width, picture.Height,
      picture.Channels, Sha256Hex(rgba.data(), rgba.size()).c_str());
  if (!pngPath.empty() && !WritePng(pngPath, rgba, picture.Width, picture.Height)) {
    std::fprintf(stderr, "kivera-tool: cannot write %s\n", pngPath.c_str());
    return 1;
  }
  return 0;
}

const TToolCommand pictureCommand("picture", "FILE [--png OUT]  decode a BMP/JPG/TGA picture",
                                  RunPicture);

}  // namespace
