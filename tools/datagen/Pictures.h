// Pictures: every picture of the data set, drawn from code.
//
// Each entry names its file (relative to data/, with "/" between folders), its size in
// pixels and its format, and draws it. Sphere maps are environments seen in a mirror ball
// (OpenGL's sphere-map mapping, centre = behind the viewer, rim = behind the object).
// Pictures the demo adds to the frame are black wherever nothing should show. Words,
// colours, fonts and the noise seed come from the invitation (Config); a line too wide for
// its place is drawn smaller until it fits, and noted.
// Does not: write files (DataGen does) or depend on the clock: same pixels every run.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/Canvas.h"
#include "tools/datagen/Config.h"

enum class TPictureFormat { Jpeg, Tga, TgaRle };

struct TFontFiles {
  std::string Title;  // large, bold
  std::string Body;   // lines of small print in the title face's family
  std::string Small;  // small text, labels, taglines (an italic serif in Kivera 6)
};

// What the pictures are drawn from; Notes collects "PICTURE: 'text' drawn at 71 of 96 px to
// fit", one per line made smaller, and one per line with characters its font lacks.
struct TArt {
  TFontFiles Fonts;
  TInvitation Invitation;
  std::string Picture;  // the job being drawn, for the notes
  std::vector<std::string> Notes;
};

struct TPictureJob {
  std::string Path;        // e.g. "overlays/creds.tga"
  int Width = 0, Height = 0;
  TPictureFormat Format = TPictureFormat::Jpeg;
  TCanvas (*Draw)(TArt& art, int width, int height) = nullptr;
};

const std::vector<TPictureJob>& PictureJobs();

// The file's bytes: the picture drawn and encoded (JPEG quality 90).
std::vector<uint8_t> RenderPicture(const TPictureJob& job, TArt& art);
