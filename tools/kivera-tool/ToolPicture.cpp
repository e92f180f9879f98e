// kivera-tool picture FILE [--png OUT]: runs a picture through the demo's readers and
// prints what they made of it, or the message they show when they refuse it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/LMO2Textures.h"
#include "engine/PNG.h"
#include "platform/Files.h"
#include "tools/kivera-tool/KiveraTool.h"
#include "tools/kivera-tool/Sha256.h"

namespace {

// The picture as 8-bit R, G, B, A, top row first (alpha 255 for RGB pictures).
std::vector<uint8_t> TopDownRGBA(const TPicture& picture) {
  // Widened to size_t before multiplying, so the offsets below are computed in size_t.
  const size_t width = size_t(picture.Width), height = size_t(picture.Height);
  const size_t channels = size_t(picture.Channels);
  std::vector<uint8_t> rgba(width * height * 4);
  for (size_t row = 0; row < height; ++row) {
    // Pixels are stored bottom row first with no row padding: with height 3, output row 0 reads
    // stored row 2, at offset 2 * width * channels.
    const uint8_t* in = picture.Pixels.data() + (height - 1 - row) * width * channels;
    uint8_t* out = rgba.data() + row * width * 4;
    for (size_t x = 0; x < width; ++x) {
      out[x * 4 + 0] = in[x * channels + 0];
      out[x * 4 + 1] = in[x * channels + 1];
      out[x * 4 + 2] = in[x * channels + 2];
      // Only a four-channel picture carries alpha; other pictures get 255.
      out[x * 4 + 3] = channels == 4 ? in[x * channels + 3] : 255;
    }
  }
  return rgba;
}

// Returns 2 for a usage error, 1 when the picture is refused or the PNG cannot be written, and 0
// otherwise.
int RunPicture(int argc, char** argv) {
  std::string fileName, pngPath;
  for (int i = 1; i < argc; ++i) {
    // A trailing "--png" with no path falls through to the usage error, because it starts with
    // '-'.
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
  // A refused picture prints the reader's caption and text on stdout, not stderr, and exits 1.
  if (!ReadPicture(reader, fileName, false, picture, message)) {
    std::printf("%s: %s\n", message.Caption.c_str(), message.Text.c_str());
    return 1;
  }
  // The hash covers the top-down RGBA form, so it does not depend on the stored row order or the
  // channel count.
  const std::vector<uint8_t> rgba = TopDownRGBA(picture);
  std::printf(
      "{\"file\": \"%s\", \"reader\": \"%s\", \"width\": %d, \"height\": %d, \"channels\": %d, "
      "\"rgba_sha256_top_down\": \"%s\"}\n",
      JsonEscape(fileName).c_str(), ReaderName(reader), picture.Width, picture.Height,
      picture.Channels, Sha256Hex(rgba.data(), rgba.size()).c_str());
  if (!pngPath.empty()) {
    // Always encoded with four channels, and an empty result counts as a write failure.
    const std::vector<uint8_t> png = EncodePNG(rgba.data(), picture.Width, picture.Height, 4);
    if (png.empty() || !WriteFileBytes(pngPath, png)) {
      std::fprintf(stderr, "kivera-tool: cannot write %s\n", pngPath.c_str());
      return 1;
    }
  }
  return 0;
}

// Registered during static initialization through the TToolCommand constructor.
const TToolCommand pictureCommand("picture", "FILE [--png OUT]  decode a BMP/JPG/TGA picture",
                                  RunPicture);

}  // namespace
