// --resolution: the picture drawn at the largest 4:3 size inside the output, bars around
// it, everything in pixels scaled; the scenes' layout unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/LMO2RenderTexture.h"
#include "platform/Lumo2.h"
#include "platform/Process.h"
#include "tests/SceneFrameSupport.h"

namespace {

// The frame halved by averaging each 2x2 block.
TImage HalveByBoxes(const TImage& image) {
  TImage half;
  half.Width = image.Width / 2;
  half.Height = image.Height / 2;
  half.Pixels.resize(size_t(half.Width) * half.Height * 3);
  for (int y = 0; y < half.Height; ++y)
    for (int x = 0; x < half.Width; ++x)
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int dx, int dy) {
          return int(image.Pixels[(size_t(2 * y + dy) * image.Width + 2 * x + dx) * 3 + c]);
        };
        half.Pixels[(size_t(y) * half.Width + x) * 3 + c] =
            uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
      }
  return half;
}

// The frame doubled with bilinear filtering at pixel centres, as presenting an 800x600
// picture on a screen of twice its size does (GL_LINEAR blit).
TImage DoubleBilinear(const TImage& image) {
  TImage twice;
  twice.Width = image.Width * 2;
  twice.Height = image.Height * 2;
  twice.Pixels.resize(size_t(twice.Width) * twice.Height * 3);
  auto source = [&](int x, int y, int c) {
    x = std::clamp(x, 0, image.Width - 1);
    y = std::clamp(y, 0, image.Height - 1);
    return double(image.Pixels[(size_t(y) * image.Width + x) * 3 + c]);
  };
  for (int y = 0; y < twice.Height; ++y)
    for (int x = 0; x < twice.Width; ++x) {
      const double sx = (x + 0.5) / 2 - 0.5, sy = (y + 0.5) / 2 - 0.5;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const double top = source(x0, y0, c) * (1 - fx) + source(x0 + 1, y0, c) * fx;
        const double bottom = source(x0, y0 + 1, c) * (1 - fx) + source(x0 + 1, y0 + 1, c) * fx;
        twice.Pixels[(size_t(y) * twice.Width + x) * 3 + c] =
            uint8_t(std::lround(top * (1 - fy) + bottom * fy));
      }
    }
  return twice;
}

// Mean absolute difference per channel value; images of one size.
double MeanDifference(const TImage& a, const TImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) sum += std::abs(int(a.Pixels[i]) - int(b.Pixels[i]));
  return sum / double(a.Pixels.size());
}

// Mean squared difference between each pixel and its right and lower neighbours: how much
// of the picture is in sharp edges and fine detail.
double EdgeEnergy(const TImage& image) {
  double sum = 0;
  for (int y = 0; y + 1 < image.Height; ++y)
    for (int x = 0; x + 1 < image.Width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int here = image.Pixels[(size_t(y) * image.Width + x) * 3 + c];
        const int right = image.Pixels[(size_t(y) * image.Width + x + 1) * 3 + c];
        const int below = image.Pixels[(size_t(y + 1) * image.Width + x) * 3 + c];
        sum += double((right - here) * (right - here) + (below - here) * (below - here));
      }
  return sum / (double(image.Width - 1) * (image.Height - 1) * 3);
}

bool AllBlack(const TImage& image, int x0, int x1, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c)
        if (image.Pixels[(size_t(y) * image.Width + x) * 3 + c] != 0) return false;
  return true;
}

}  // namespace

TEST(Resolution, PictureIsTheLargestExactFourByThreeCentred) {
  const struct {
    int32_t width, height;
    TPictureLayout expected;
  } cases[] = {
      {800, 600, {800, 600, 0, 0}},
      {1600, 1200, {1600, 1200, 0, 0}},
      {1920, 1080, {1440, 1080, 240, 0}},
      {3840, 2160, {2880, 2160, 480, 0}},
      {1280, 1024, {1280, 960, 0, 32}},
      {1000, 700, {932, 699, 34, 0}},  // 700 is not a multiple of 3: one row of bar on top
      {321, 241, {320, 240, 0, 0}},
      {320, 240, {320, 240, 0, 0}},
      {7680, 4320, {5760, 4320, 960, 0}},
  };
  for (const auto& c : cases) {
    const TPictureLayout got = FitPicture(c.width, c.height);
    EXPECT_EQ(got.Width, c.expected.Width) << c.width << "x" << c.height;
    EXPECT_EQ(got.Height, c.expected.Height) << c.width << "x" << c.height;
    EXPECT_EQ(got.Left, c.expected.Left) << c.width << "x" << c.height;
    EXPECT_EQ(got.Bottom, c.expected.Bottom) << c.width << "x" << c.height;
    EXPECT_EQ(got.Width * 3, got.Height * 4);
  }
}

TEST(Resolution, RenderTextureScalesWithThePictureAndFitsInIt) {
  const struct {
    int32_t size;
    float scale;
    int32_t pictureHeight;
    bool nonPowerOfTwo;
    int32_t expected;
  } cases[] = {
      {512, 1.0f, 600, true, 512},   {512, 1.0f, 600, false, 512},
      {512, 2.0f, 1200, true, 1024}, {512, 2.0f, 1200, false, 1024},
      {512, 1.8f, 1080, true, 922},  {512, 1.8f, 1080, false, 1024},  // next one up fits
      {512, 1.1f, 660, true, 563},   {512, 1.1f, 660, false, 512},    // 1024 > 660: one down
      {512, 0.4f, 240, true, 205},   {512, 0.4f, 240, false, 128},
      {512, 7.2f, 4320, true, 3686}, {512, 7.2f, 4320, false, 4096},
      {700, 1.0f, 600, true, 600},   // never taller than the picture
  };
  for (const auto& c : cases)
    EXPECT_EQ(ChooseRenderTextureSize(c.size, c.scale, c.pictureHeight, c.nonPowerOfTwo),
              c.expected)
        << c.size << " x " << c.scale << " in " << c.pictureHeight << " npot " << c.nonPowerOfTwo;
}

TEST(Resolution, DriverLimitsNameWhatIsTooLarge) {
  const struct {
    int32_t width, height, maxRenderbuffer, maxViewportWidth, maxViewportHeight;
    const char* expected;  // "" when the picture can be made
  } cases[] = {
      {5760, 4320, 16384, 16384, 16384, ""},
      {800, 600, 800, 800, 600, ""},
      {5760, 4320, 4096, 16384, 16384,
       "A picture of 5760x4320 pixels is too large for the driver (frame buffers up to 4096 "
       "pixels a side)."},
      {2880, 2160, 8192, 2048, 4096,
       "A picture of 2880x2160 pixels is too large for the driver (viewports up to 2048x4096)."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PictureLimitMessage(c.width, c.height, c.maxRenderbuffer, c.maxViewportWidth,
                                  c.maxViewportHeight),
              c.expected);
}

TEST(Resolution, SizesOutsideTheLimitsAreABadCommandLine) {
  const struct {
    std::vector<std::string> args;
    const char* stderrHas;
  } cases[] = {
      {{"--resolution", "319x240"}, "--resolution takes 320x240 to 7680x4320"},
      {{"--resolution", "320x239"}, "--resolution takes 320x240 to 7680x4320"},
      {{"--resolution", "7681x4320"}, "--resolution takes 320x240 to 7680x4320"},
      {{"--resolution", "7680x4321"}, "--resolution takes 320x240 to 7680x4320"},
      {{"--resolution", "99999999999999999999x600"}, "--resolution takes 320x240 to 7680x4320"},
      {{"--resolution", "800"}, "bad value for --resolution"},
      {{"--resolution", "x600"}, "bad value for --resolution"},
      {{"--resolution", "800x"}, "bad value for --resolution"},
      {{"--resolution", "-800x600"}, "bad value for --resolution"},
      {{"--resolution", "800x600x2"}, "bad value for --resolution"},
      {{"--resolution", "800 x600"}, "bad value for --resolution"},
      {{"--resolution", "Native"}, "bad value for --resolution"},
      {{"--resolution"}, "--resolution needs WxH|native"},
      {{"--capture", "out.MP4", "--resolution", "1001x700"}, "needs an even --resolution"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--no-dialogs"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TProcessResult run = RunProgram(ProgramPath("kivera6-invitro"), args, {}, 30);
    EXPECT_EQ(run.exitCode, 2) << c.args.back();
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << c.args.back() << ": " << run.err;
  }
}

TEST(Resolution, EverySceneAtTwiceThePixelsMatchesAndIsSharper) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  // Half a second per part, a frame 0.4 s into each of the eight: few frames to draw at
  // four times the pixels.
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4}, {});
  std::vector<float> times;
  for (int part = 0; part < 8; ++part) times.push_back(0.5f * float(part) + 0.4f);
  std::vector<TImage> normal, twice;
  const TProcessResult normalRun = RenderFrames(dir, times, normal);
  ASSERT_EQ(normalRun.exitCode, 0) << normalRun.err;
  const TProcessResult twiceRun = RenderFrames(dir, times, twice, 1, {"--resolution", "1600x1200"});
  ASSERT_EQ(twiceRun.exitCode, 0) << twiceRun.err;
  for (size_t i = 0; i < times.size(); ++i) {
    ASSERT_EQ(normal[i].Width, 800);
    ASSERT_EQ(twice[i].Width, 1600);
    ASSERT_EQ(twice[i].Height, 1200);
    const double difference = MeanDifference(HalveByBoxes(twice[i]), normal[i]);
    const double sharp = EdgeEnergy(twice[i]);
    const double scaledUp = EdgeEnergy(DoubleBilinear(normal[i]));
    std::printf("part %zu: mean difference %.2f, edge energy %.1f native vs %.1f scaled up\n", i,
                difference, sharp, scaledUp);
    EXPECT_LT(difference, 4.0) << "part " << i;
    EXPECT_GT(sharp, scaledUp * 1.1) << "part " << i;
  }
}

TEST(Resolution, WideCaptureHasBarsAndEqualsTheScreenshots) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.2f, 0.4f, 2, 3, 4, 5, 6, 7}, {});
  const std::vector<std::string> wide = {"--resolution", "1920x1080"};
  const std::string frames = dir.Path() + "/frames";
  std::vector<std::string> args = {"--no-dialogs", "--seed", "1", "--capture", frames,
                                   "--fps", "60", "--duration", "0.5"};
  args.insert(args.end(), wide.begin(), wide.end());
  const TProcessResult capture = RunProgram(ProgramPath("kivera6-invitro"), args,
                                            {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"},
                                            300, dir.Path());
  ASSERT_EQ(capture.exitCode, 0) << capture.err;
  // Frame n of the capture is the screenshot frame n: both step 1/60 s from 0.1 s.
  const std::vector<int> picked = {5, 17, 29};  // credits, the invitation, the centrifuge
  std::vector<float> times;
  for (int n : picked) times.push_back(0.1f + float(n) / 60);
  std::vector<TImage> shots;
  const TProcessResult run = RenderFrames(dir, times, shots, 1, wide);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (size_t i = 0; i < picked.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", picked[i]);
    const TImage frame = ReadPng(frames + name);
    ASSERT_EQ(frame.Width, 1920);
    ASSERT_EQ(frame.Height, 1080);
    EXPECT_TRUE(frame.Pixels == shots[i].Pixels) << name;
    EXPECT_TRUE(AllBlack(frame, 0, 240, 0, 1080)) << name;
    EXPECT_TRUE(AllBlack(frame, 1680, 1920, 0, 1080)) << name;
    EXPECT_FALSE(AllBlack(frame, 240, 1680, 0, 1080)) << name;
  }
}

// What the program chose is said: the size --resolution native found (SDL's offscreen
// driver has no screen and makes one up), and a window too large for the screen, shrunk to
// fit it (the test screen is 1024x768).
TEST(Resolution, SaysWhatNativeFoundAndFitsAWindowToTheScreen) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.2f, 0.4f, 0.6f, 0.8f, 1, 1.2f, 1.4f, 1.6f}, {});
  const std::string shot = dir.Path() + "/native.png";
  const TProcessResult native = RunProgram(
      ProgramPath("kivera6-invitro"),
      {"--no-dialogs", "--seed", "1", "--resolution", "native", "--screenshot", "0.1", shot},
      {"SDL_VIDEODRIVER=offscreen", "LIBGL_ALWAYS_SOFTWARE=1"}, 120, dir.Path());
  if (OffscreenDriverDraws()) {
    ASSERT_EQ(native.exitCode, 0) << native.err;
    const TImage picture = ReadPng(shot);
    const std::string said = "--resolution native is " + std::to_string(picture.Width) + "x" +
                             std::to_string(picture.Height) + " here (display 0, SDL's offscreen driver)";
    EXPECT_TRUE(HasText(native.err, said)) << native.err;
  }
  const TProcessResult wide = RunProgram(
      ProgramPath("kivera6-invitro"),
      {"--no-dialogs", "--window", "--resolution", "1600x1200", "--test-hold-escape"},
      {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, 120, dir.Path());
  EXPECT_EQ(wide.exitCode, 0) << wide.err;
  // The usable area is the screen less any task bar (Xvfb has none, Wine may).
  EXPECT_TRUE(HasText(wide.err, "a 1600x1200 window does not fit the screen's usable ")) << wide.err;
  EXPECT_TRUE(HasText(wide.err, "the picture scaled into it")) << wide.err;
}

// A screen of odd size: --resolution native gives an odd picture, which H.264 cannot hold,
// so an MP4 capture is refused before anything is written (exit 2, as for an odd WxH), while
// a PNG capture at that size goes on. The screen is an X server of its own.
TEST(Resolution, NativeOnAnOddScreenRefusesAnMp4AtStartUp) {
  const std::string xvfbRun = FindProgramOnPath("xvfb-run");
  if (xvfbRun.empty() || FindProgramOnPath("ffmpeg").empty()) GTEST_SKIP() << "needs xvfb-run and ffmpeg";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.2f, 0.4f, 0.6f, 0.8f, 1, 1.2f, 1.4f, 1.6f}, {});
  auto run = [&](const std::string& output) {
    // An auth file of the test's own: without one xvfb-run removes a temporary directory of
    // its own on the way out and, when that fails, exits 5 in place of the program's code.
    return RunProgram(xvfbRun,
                      {"-a", "-f", dir.Path() + "/Xauthority", "-s", "-screen 0 1023x767x24",
                       ProgramPath("kivera6-invitro"), "--no-dialogs",
                       "--seed", "1", "--resolution", "native", "--fps", "10", "--duration", "0.2",
                       "--capture", dir.Path() + "/" + output},
                      {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, 120, dir.Path());
  };
  const TProcessResult mp4 = run("odd.mp4");
  EXPECT_EQ(mp4.exitCode, 2) << mp4.err;
  EXPECT_TRUE(HasText(mp4.err, "an MP4 needs an even width and height, not 1023x767")) << mp4.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/odd.mp4"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().find("odd"), std::string::npos) << entry.path() << " left behind";

  const TProcessResult png = run("frames");
  ASSERT_EQ(png.exitCode, 0) << png.err;
  const TImage frame = ReadPng(dir.Path() + "/frames/000000.png");
  EXPECT_EQ(frame.Width, 1023);
  EXPECT_EQ(frame.Height, 767);
}
