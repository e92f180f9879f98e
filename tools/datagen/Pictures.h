// Pictures: every picture of the data set, drawn from code.
//
// Each entry names its file (relative to data/, with "/" between folders), its size in
// pixels and its format, and draws it. Sphere maps are environments seen in a mirror ball
// (OpenGL's sphere-map mapping, centre = behind the viewer, rim = behind the object).
// Pictures the demo adds to the frame are black wherever nothing should show.
// Does not: write files (DataGen does) or depend on the clock: same pixels every run.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/Canvas.h"

enum class TPictureFormat { Jpeg, Tga, TgaRle };

struct TFontFiles {
  std::string SansBold;   // titles
  std::string Sans;       // body text
  std::string Serif;      // small text
  std::string SerifItalic;
};

struct TPictureJob {
  std::string Path;        // e.g. "overlays/creds.tga"
  int Width = 0, Height = 0;
  TPictureFormat Format = TPictureFormat::Jpeg;
  TCanvas (*Draw)(const TFontFiles& fonts, int width, int height) = nullptr;
};

const std::vector<TPictureJob>& PictureJobs();

// The file's bytes: the picture drawn and encoded (JPEG quality 90).
std::vector<uint8_t> RenderPicture(const TPictureJob& job, const TFontFiles& fonts);
