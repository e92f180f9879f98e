// Helpers for the scene frame tests: a demo data directory built from the generated data
// with some files replaced, a sync-file fixture, and running the demo to frames with
// --screenshot. Pictures are written with tools/datagen's writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

// Pixel of an RGB image (ReadPng's) at overlay coordinates (origin bottom-left, y up).
const uint8_t* PixelAt(const TImage& image, int x, int yFromBottom);
int Luma(const TImage& image, int x, int yFromBottom);  // (R + G + B) / 3

// "music.snc" through the sync writer: part end times and the events of track 1.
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
