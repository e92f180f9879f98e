// FrameCapture: writing frames out as PNG files (screenshots, video capture), encoded by
// engine/PNG.
//
// Pixels are 8-bit RGB, top row first, as ReadFramePixels gives them.
// Does not: encode video, or show messages (it logs one line and returns false).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PNG.h"

bool WritePng(const std::string& fileName, const uint8_t* rgb, int32_t width, int32_t height,
              TPNGCompression compression = TPNGCompression::Default);
// Bytes EncodePNG made (empty: it could not), written as fileName.
bool WriteEncodedPng(const std::string& fileName, const std::vector<uint8_t>& bytes);
// Reads the current output (picture and bars) back and writes it. Reuses one buffer across calls.
bool SaveFramePng(const std::string& fileName);
