/*
 * Writes frames and pictures out as PNG files. SaveFramePng reads the current output back into a
 * buffer that lives for the whole run, then hands it to WritePng; WritePng encodes it and passes
 * the bytes to WriteEncodedPng. Each step returns false on failure, and every failure except a bad
 * WritePng argument first logs one line naming the file.
 */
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

bool WritePng(const std::string& fileName, const uint8_t* rgb, int32_t width, int32_t height,
              TPNGCompression compression) {
  // A null buffer or a zero or negative size returns false without logging anything.
  if (!rgb || width <= 0 || height <= 0) return false;
  return WriteEncodedPng(fileName, EncodePNG(rgb, width, height, 3, compression));
}

bool WriteEncodedPng(const std::string& fileName, const std::vector<uint8_t>& bytes) {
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
  const int32_t width = OutputWidth(), height = OutputHeight();
  // Three bytes per pixel, multiplied in size_t so a large output cannot overflow int: 1920x1080
  // needs 6220800 bytes.
  framePixels.resize(size_t(width) * size_t(height) * 3);
  if (!ReadFramePixels(framePixels.data(), width, height)) {
    std::fprintf(stderr, "FrameCapture: [%s] cannot read the picture back: %s\n", fileName.c_str(),
                 ReadBackProblem().c_str());
    return false;
  }
  return WritePng(fileName, framePixels.data(), width, height);
}
