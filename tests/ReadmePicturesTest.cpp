// The README's pictures in docs/ show what the demo draws: scripts/readme-pictures.sh makes
// them anew into a scratch directory and each must match the committed one. The pictures
// are scaled to 256 colours, so another Mesa may round a few levels apart; a picture of the
// wrong moment or of changed art is tens of levels away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/TestSupport.h"

namespace {
// Mean of the absolute differences of all channel values; -1 when the sizes differ.
double MeanDifference(const TImage& a, const TImage& b) {
  if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size()) return -1;
  double total = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) total += std::abs(int(a.Pixels[i]) - int(b.Pixels[i]));
  return a.Pixels.empty() ? 0 : total / double(a.Pixels.size());
}
}  // namespace

TEST(ReadmePictures, DocsShowWhatTheDemoDraws) {
  if (!HavePosixShell()) GTEST_SKIP() << "the pictures are made by a shell script";
  if (RunProgram("/bin/sh", {"-c", "command -v ffmpeg"}).exitCode != 0)
    GTEST_SKIP() << "no ffmpeg (scripts/install-deps.sh installs it)";
  if (!OffscreenDriverDraws()) GTEST_SKIP() << "SDL's offscreen driver cannot draw here";
  TTempDir dir;
  const TProcessResult run =
      RunProgram(SourceDir() + "/scripts/readme-pictures.sh", {BuildDir(), dir / "docs"}, {}, 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const char* const pictures[] = {"credits",   "credits-invitation", "centrifuge",   "room",
                                  "glowball",  "metafield",          "final",        "final-ending",
                                  "resolution-crop"};
  for (const char* name : pictures) {
    const std::string file = std::string(name) + ".png";
    const TImage committed = ReadPng(SourceDir() + "/docs/" + file), fresh = ReadPng(dir / ("docs/" + file));
    ASSERT_GT(fresh.Width, 0) << file << " was not made";
    const double difference = MeanDifference(committed, fresh);
    EXPECT_GE(difference, 0) << "docs/" << file << " is " << committed.Width << "x" << committed.Height
                             << ", the script makes " << fresh.Width << "x" << fresh.Height;
    EXPECT_LE(difference, 3.0) << "docs/" << file
                               << " is out of date: run scripts/readme-pictures.sh and commit docs/";
  }
}
