// kivera-tool compare: the figures another build's frames are judged by.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/PNG.h"
#include "tests/TestSupport.h"

namespace {

// A 10x10 grey picture with the given channel values changed.
std::string WritePicture(const TTempDir& dir, const std::string& name, int size,
                         const std::vector<std::pair<size_t, int>>& changes) {
  // Every channel starts at 100, so a 10x10 picture has 300 channel values; each change below
  // addresses one of them by flat index.
  std::vector<uint8_t> pixels(size_t(size) * size_t(size) * 3, 100);
  // Index 4 is the green channel of pixel 1 (4 / 3 = 1, remainder 1).
  for (const auto& [index, value] : changes) pixels[index] = uint8_t(value);
  WriteBytes(dir / name, EncodePNG(pixels.data(), size, size, 3));
  return dir / name;
}

// Worked figures: in one.png a single channel is 3 off, so mean_abs_diff = 3 / 300 = 0.01 and 99
// of 100 pixels stay within 2. In all.png all 300 channels are 1 off, giving mean 1.0 and max 1;
// all 100 pixels differ, yet all stay within 2.
TEST(ToolCompare, FiguresForIdenticalNearAndFarPictures) {
  TTempDir dir;
  const std::string base = WritePicture(dir, "base.png", 10, {});
  std::vector<std::pair<size_t, int>> allPlusOne;
  for (size_t i = 0; i < 300; ++i) allPlusOne.emplace_back(i, 101);
  struct TCase {
    std::string other;
    std::string figures;  // the JSON line, exactly
  } cases[] = {
      {WritePicture(dir, "same.png", 10, {}),
       R"({"width": 10, "height": 10, "identical": true, "mean_abs_diff": 0.0000, "max_diff": 0, "pixels_within_2": 100.0000, "pixels_differing": 0})"},
      // One channel of one pixel 3 levels off: that pixel is outside the 2-level allowance.
      {WritePicture(dir, "one.png", 10, {{4, 103}}),
       R"({"width": 10, "height": 10, "identical": false, "mean_abs_diff": 0.0100, "max_diff": 3, "pixels_within_2": 99.0000, "pixels_differing": 1})"},
      {WritePicture(dir, "all.png", 10, allPlusOne),
       R"({"width": 10, "height": 10, "identical": false, "mean_abs_diff": 1.0000, "max_diff": 1, "pixels_within_2": 100.0000, "pixels_differing": 100})"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.other);
    // The tool runs as a separate process, and its stdout must equal the JSON line exactly,
    // trailing newline included.
    const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), {"compare", base, c.other});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.figures + "\n");
  }
}

// Exit code 1 means the pictures are unusable and 2 means the arguments are wrong; the message
// only has to appear somewhere in stderr, while stdout must stay empty.
TEST(ToolCompare, RefusesPicturesItCannotCompare) {
  TTempDir dir;
  const std::string base = WritePicture(dir, "base.png", 10, {});
  WriteText(dir / "text.png", "not a picture");
  struct TCase {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  } cases[] = {
      {{"compare", base, WritePicture(dir, "small.png", 8, {})}, 1, "differ in size (10x10, 8x8)"},
      {{"compare", base, dir / "text.png"}, 1, "is not a PNG picture"},
      {{"compare", base, dir / "missing.png"}, 1, "cannot read"},
      {{"compare", base}, 2, "usage: kivera-tool compare"},
  };
  for (const TCase& c : cases) {
    // The trace names the last argument, so a failure shows which case it came from; for the usage
    // case that argument is base itself.
    SCOPED_TRACE(c.args.back());
    const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
