// FrameCapture: writing frames out as PNG files (screenshots, video capture), encoded by
// engine/PNG.
//
// Pixels are 8-bit RGB, top row first, as ReadFramePixels gives them.
// Does not: encode video, or show messages (it logs one line and returns false).
#pragma once

#include <cstdint>
#include <string>

bool WritePng(const std::string& fileName, const uint8_t* rgb, int32_t width, int32_t height);
// Reads the current 800x600 picture back and writes it. Reuses one buffer across calls.
bool SaveFramePng(const std::string& fileName);
