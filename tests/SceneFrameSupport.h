// Helpers for the scene frame tests: a demo data directory built from the generated data
// with some files replaced, small picture and sync-file writers, and running the demo to
// one frame with --screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

struct TImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  // Pixel at overlay coordinates (origin bottom-left, y up).
  const uint8_t* At(int x, int yFromBottom) const {
    return &rgb[(size_t(height - 1 - yFromBottom) * width + x) * 3];
  }
  int Luma(int x, int yFromBottom) const {
    const uint8_t* p = At(x, yFromBottom);
    return (p[0] + p[1] + p[2]) / 3;
  }
};

bool ReadPng(const std::string& path, TImage& image);
// 8-bit RGB, top row first.
void WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
// Uncompressed 32-bit TGA, RGBA given bottom row first (the file's own order).
void WriteTga(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// "music.snc": part end times and events of track 1 (each closed by 0.0 when short).
void WriteSync(const std::string& path, const std::vector<float>& partEnds,
               const std::vector<float>& track1);

// Where the build put the generated data ("data" holding "music.snc"); throws when none.
std::string GeneratedDataDir();

// A working directory whose "data" links every generated file; Replace puts a file of
// one's own in place of one of them.
class TDemoDir {
 public:
  TDemoDir();
  std::string DataPath(const std::string& name) const;  // "overlays/x.tga" style
  const std::string& Path() const { return dir_.Path(); }

 private:
  TTempDir dir_;
};

// Runs the demo once with --seed seed and one --screenshot per time, for the frames at
// those times (on the 1/60 s grid from 0.1); fills images in the same order. The result
// keeps stderr.
TProcessResult RenderFrames(const TDemoDir& dir, const std::vector<float>& times,
                            std::vector<TImage>& images, int seed = 1);
