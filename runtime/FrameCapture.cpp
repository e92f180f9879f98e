#include "runtime/FrameCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/PNG.h"
#include "platform/Files.h"
#include "platform/Lumo2.h"

namespace {
std::vector<uint8_t> framePixels;  // read-back buffer, kept for the next frame
}  // namespace

bool WritePng(const std::string& fileName, const uint8_t* rgb, int32_t width, int32_t height) {
  if (!rgb || width <= 0 || height <= 0) return false;
  const std::vector<uint8_t> bytes = EncodePNG(rgb, width, height, 3);
  if (bytes.empty()) {
    std::fprintf(stderr, "FrameCapture: [%s] cannot encode\n", fileName.c_str());
    return false;
  }
  if (!WriteFileBytes(fileName, bytes)) {
    std::fprintf(stderr, "FrameCapture: [%s] cannot write (%s)\n", fileName.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

bool SaveFramePng(const std::string& fileName) {
  framePixels.resize(size_t(800) * 600 * 3);
  if (!ReadFramePixels(framePixels.data(), 800, 600)) {
    std::fprintf(stderr, "FrameCapture: [%s] cannot read the picture back\n", fileName.c_str());
    return false;
  }
  return WritePng(fileName, framePixels.data(), 800, 600);
}
