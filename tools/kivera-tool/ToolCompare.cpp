// kivera-tool compare A.png B.png: how far two pictures of the same size are apart, as one
// JSON line; for checking another build's frames (Windows, the web) against these.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/PNG.h"
#include "platform/Files.h"
#include "tools/kivera-tool/KiveraTool.h"

namespace {
struct TRgbPicture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

bool ReadRgbPng(const std::string& fileName, TRgbPicture& picture) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(fileName, bytes)) {
    std::fprintf(stderr, "kivera-tool: [%s] cannot read: %s\n", fileName.c_str(), FileErrorText(errno).c_str());
    return false;
  }
  if (!DecodePNG(bytes.data(), bytes.size(), 3, picture.width, picture.height, picture.pixels)) {
    std::fprintf(stderr, "kivera-tool: [%s] is not a PNG picture\n", fileName.c_str());
    return false;
  }
  return true;
}

// Exit 0 when the pictures were compared, whatever the difference; 1 when one cannot be
// read or their sizes differ; 2 for a bad command line.
int RunCompare(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kivera-tool compare A.png B.png\n");
    return 2;
  }
  TRgbPicture a, b;
  if (!ReadRgbPng(argv[1], a) || !ReadRgbPng(argv[2], b)) return 1;
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "kivera-tool: the pictures differ in size (%dx%d, %dx%d)\n", a.width, a.height,
                 b.width, b.height);
    return 1;
  }
  // Per channel value: the mean and largest difference; per pixel: the share whose three
  // channels are each within 2 levels.
  uint64_t total = 0, pixelsWithin2 = 0, pixelsDiffering = 0;
  int largest = 0;
  const size_t pixelCount = size_t(a.width) * size_t(a.height);
  for (size_t i = 0; i < pixelCount; ++i) {
    int worst = 0;
    for (size_t c = 0; c < 3; ++c) {
      const int difference = std::abs(int(a.pixels[i * 3 + c]) - int(b.pixels[i * 3 + c]));
      total += uint64_t(difference);
      worst = std::max(worst, difference);
    }
    largest = std::max(largest, worst);
    if (worst <= 2) ++pixelsWithin2;
    if (worst > 0) ++pixelsDiffering;
  }
  const double values = double(pixelCount) * 3;
  std::printf("{\"width\": %d, \"height\": %d, \"identical\": %s, \"mean_abs_diff\": %.4f, "
              "\"max_diff\": %d, \"pixels_within_2\": %.4f, \"pixels_differing\": %llu}\n",
              a.width, a.height, pixelsDiffering == 0 ? "true" : "false",
              values > 0 ? double(total) / values : 0.0, largest,
              pixelCount > 0 ? 100.0 * double(pixelsWithin2) / double(pixelCount) : 100.0,
              static_cast<unsigned long long>(pixelsDiffering));
  return 0;
}

const TToolCommand compareCommand("compare", "A.png B.png       how far two pictures are apart (JSON)", RunCompare);
}  // namespace
