// Real frames of the demo, rendered with --screenshot under a fixed-step clock and a fixed
// seed, from the generated data with a sync file (and sometimes pictures) of the test's
// own. Frames are 1/60 s apart from 0.1 s, so the times below lie on frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/JPEG.h"
#include "engine/LMO2Textures.h"
#include "engine/TGA.h"
#include "tests/SceneFrameSupport.h"
#include "time/Sync.h"

namespace {

TImage Solid(int width, int height, int channels, std::vector<uint8_t> value) {
  TImage image{width, height, channels, {}};
  image.Pixels.reserve(size_t(width) * height * channels);
  for (int i = 0; i < width * height; ++i)
    image.Pixels.insert(image.Pixels.end(), value.begin(), value.end());
  return image;
}

#define NEED_DISPLAY() \
  if (!HaveDisplay()) GTEST_SKIP() << "no display"

// Renders the frames at the given times in one run into images (800x600 each).
#define RENDER(dir, times, images)                                     \
  do {                                                                 \
    const TProcessResult run = RenderFrames(dir, times, images);       \
    ASSERT_EQ(run.exitCode, 0) << run.err;                             \
    for (const TImage& image : images) {                               \
      ASSERT_EQ(image.Width, 800);                                     \
      ASSERT_EQ(image.Height, 600);                                    \
    }                                                                  \
  } while (0)

int MinLuma(const TImage& image) {
  int least = 255;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) least = std::min(least, Luma(image, x, y));
  return least;
}

// A JPEG through the demo's own reader, as RGB top row first.
bool DecodeJpeg(const std::string& path, TImage& image) {
  TPicture picture;
  TPictureMessage message;
  if (!ReadPicture(TPictureReader::JPG, path, false, picture, message)) return false;
  image = TImage{picture.Width, picture.Height, 3, {}};
  image.Pixels.reserve(size_t(picture.Width) * size_t(picture.Height) * 3);
  for (int y = picture.Height - 1; y >= 0; --y)
    for (int x = 0; x < picture.Width; ++x) {
      const uint8_t* p = &picture.Pixels[(size_t(y) * size_t(picture.Width) + size_t(x)) *
                                         size_t(picture.Channels)];
      image.Pixels.insert(image.Pixels.end(), p, p + 3);
    }
  return true;
}

// Mean of one channel over a block given in fractions of the picture (top-left origin).
double BlockMean(const TImage& image, double x0, double y0, double x1, double y1, int channel) {
  const int ax = int(x0 * image.Width), bx = std::max(ax + 1, int(x1 * image.Width));
  const int ay = int(y0 * image.Height), by = std::max(ay + 1, int(y1 * image.Height));
  double sum = 0;
  for (int y = ay; y < by; ++y)
    for (int x = ax; x < bx; ++x) sum += image.Pixels[(size_t(y) * image.Width + x) * 3 + channel];
  return sum / ((bx - ax) * (by - ay));
}

}  // namespace

TEST(CreditsFrame, PartOneIsTheStillPictureFullScreen) {
  NEED_DISPLAY();
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.5f, 3, 3.1f, 3.2f, 3.3f, 3.4f, 3.5f, 3.6f}, {});
  std::vector<TImage> frames;
  RENDER(dir, {1.0f}, frames);
  const TImage& frame = frames[0];
  TImage picture;
  ASSERT_TRUE(DecodeJpeg(GeneratedDataDir() + "/overlays/stand.jpg", picture));
  // Block means over a 40 x 30 grid: the whole frame is the picture, stretched.
  double worst = 0;
  for (int by = 0; by < 30; ++by)
    for (int bx = 0; bx < 40; ++bx)
      for (int c = 0; c < 3; ++c) {
        const double x0 = bx / 40.0, x1 = (bx + 1) / 40.0, y0 = by / 30.0, y1 = (by + 1) / 30.0;
        worst = std::max(worst, std::fabs(BlockMean(frame, x0, y0, x1, y1, c) -
                                          BlockMean(picture, x0, y0, x1, y1, c)));
      }
  EXPECT_LT(worst, 12.0);
}

TEST(CreditsFrame, GreetingsStripLeftEdgeMovesAt150UnitsPerSecond) {
  NEED_DISPLAY();
  // Black credits, white greetings: only the greetings copies light the frame.
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {6, 6.1f, 6.2f, 6.3f, 6.4f, 6.5f, 6.6f, 6.7f}, {});
  WriteBytes(dir.DataPath("overlays/creds.tga"),
             EncodeTGA(Solid(64, 64, 4, {0, 0, 0, 255}), false));
  WriteBytes(dir.DataPath("greets.jpg"), EncodeJPG(Solid(256, 128, 3, {255, 255, 255}), 98));
  const std::vector<float> times = {3.5f, 4.5f};
  std::vector<TImage> frames;
  RENDER(dir, times, frames);
  for (size_t i = 0; i < times.size(); ++i) {
    const float t = times[i];
    const TImage& frame = frames[i];
    // Below the centre the turned copies start right of the unturned ones, so the first
    // lit pixel of the row is the strip's left edge.
    const int row = 150;
    int edge = -1;
    for (int x = 0; x < 800 && edge < 0; ++x)
      if (Luma(frame, x, row) > 40) edge = x;
    EXPECT_NEAR(edge, 800 - 150 * t, 3.0) << "t=" << t;
    EXPECT_LT(Luma(frame, int(800 - 150 * t) - 8, row), 10) << "t=" << t;
  }
}

TEST(FinalFrame, FannedBeforePartSevenAndStillFromItsStart) {
  NEED_DISPLAY();
  // A black picture with one white square centred at (600, 450) of the 800x600 frame.
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 2.0f, 9.0f}, {});
  TImage square = Solid(200, 150, 3, {0, 0, 0});
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x)
      if (std::abs(x - 150) < 7 && std::abs(y - 37) < 7)  // top row first: y 37 is 450 up
        for (int c = 0; c < 3; ++c) square.Pixels[(size_t(y) * 200 + x) * 3 + c] = 255;
  WriteBytes(dir.DataPath("overlays/final.jpg"), EncodeJPG(square, 98));
  // Where the square lands when turned by 98 degrees about (400, 300): (224, 477).
  const double turn = 98 * M_PI / 180;
  const int turnedX = int(std::lround(400 + 200 * std::cos(turn) - 150 * std::sin(turn)));
  const int turnedY = int(std::lround(300 + 200 * std::sin(turn) + 150 * std::cos(turn)));

  std::vector<TImage> frames;
  RENDER(dir, std::vector<float>({1.0f, 2.5f}), frames);  // one second before part 7; in it
  const TImage& fanned = frames[0];
  const TImage& still = frames[1];
  EXPECT_GT(Luma(fanned, turnedX, turnedY), 30);
  EXPECT_LT(Luma(still, turnedX, turnedY), 8);
  // All eighteen copies stacked: 2.7 times the square saturates.
  EXPECT_GT(Luma(still, 600, 450), 240);
  // Only the square (56 pixels a side, plus the breathing copies' rim) is lit.
  auto litSamples = [](const TImage& image) {
    int lit = 0;
    for (int y = 0; y < 600; y += 2)
      for (int x = 0; x < 800; x += 2) lit += Luma(image, x, y) > 20;
    return lit;
  };
  EXPECT_LT(litSamples(still), 32 * 32);
  EXPECT_GT(litSamples(fanned), 3 * 32 * 32);
}

TEST(FlashFrame, WhiteJustAfterAnEventAndGone07SecondsAfterAGlowballEvent) {
  NEED_DISPLAY();
  // Centrifuge in part 2 (0.3 to 2.5), Glowball in part 4 (2.6 to 5.0).
  const std::vector<float> parts = {0.2f, 0.3f, 2.5f, 2.6f, 5.0f, 5.1f, 5.2f, 5.3f};
  TDemoDir withEvent, without;
  WriteSync(withEvent.DataPath("music.snc"), parts, {1.99f, 3.49f});
  WriteSync(without.DataPath("music.snc"), parts, {1.99f});
  std::vector<TImage> frames, control;
  RENDER(withEvent, std::vector<float>({2.0f, 3.5f, 4.2f}), frames);
  RENDER(without, std::vector<float>({4.2f}), control);
  EXPECT_GE(MinLuma(frames[0]), 240);  // Centrifuge: flash 1 - 0.01/0.3 over the whole frame
  EXPECT_GE(MinLuma(frames[1]), 245);  // Glowball: flash 1 - 0.01/0.7
  EXPECT_EQ(frames[2].Pixels, control[0].Pixels) << "0.71 s after the event the flash must be gone";
}

TEST(RoomFrame, TitleOverlayOnlyBefore35Seconds) {
  NEED_DISPLAY();
  // The title overlay replaced by a transparent picture with a magenta lower-left corner.
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.2f, 0.3f, 0.4f, 40, 40.1f, 40.2f, 40.3f, 40.4f}, {});
  TImage overlay = Solid(64, 64, 4, {0, 0, 0, 0});
  for (int y = 64 - 16; y < 64; ++y)  // the bottom 16 rows (rows run top first)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &overlay.Pixels[(size_t(y) * 64 + x) * 4];
      p[0] = 255, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  WriteBytes(dir.DataPath("overlays/scene.tga"), EncodeTGA(overlay, false));
  // Small models keep the 2100 Room frames up to 35 s quick.
  WriteBytes(dir.DataPath("geo.3ds"), ReadBytes(TestDataDir() + "/3ds/icosphere.3ds"));
  WriteBytes(dir.DataPath("gridroom.3ds"), ReadBytes(TestDataDir() + "/3ds/RotatingCube.3DS"));
  const std::vector<float> times = {34.95f, 35.05f};
  std::vector<TImage> frames;
  RENDER(dir, times, frames);
  for (size_t i = 0; i < times.size(); ++i) {
    const float t = times[i];
    const TImage& frame = frames[i];
    const uint8_t* p = PixelAt(frame, 40, 40);
    const bool magenta = p[0] > 240 && p[1] < 15 && p[2] > 240;
    EXPECT_EQ(magenta, t < 35) << "t=" << t << " pixel " << int(p[0]) << "," << int(p[1]) << ","
                               << int(p[2]);
  }
}

TEST(WholeDemo, PlaysEveryPartAndEndsByItself) {
  NEED_DISPLAY();
  TSync sync;
  sync.LoadFromFile(GeneratedDataDir() + "/music.snc");
  const float end = sync.Parts[7];
  ASSERT_GT(end, 10.0f);
  const TProcessResult run =
      RunProgram(ProgramPath("kivera6-invitro"),
                 {"--no-dialogs", "--window", "--print-frames", "--data", GeneratedDataDir()},
                 {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, end + 90);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // It ran until the track passed part 7, not earlier, and loaded everything it needs.
  EXPECT_GE(run.seconds, end - 0.2);
  EXPECT_EQ(run.err.find("Error"), std::string::npos) << run.err;
  int frames = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "frames: %d", &frames), 1) << run.out;
  EXPECT_GT(frames, int(end));
}

TEST(CentrifugeFrame, ShortModelDrawsWhatItHasAndSaysSoOnce) {
  NEED_DISPLAY();
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), {0.2f, 0.3f, 2.0f, 2.1f, 2.2f, 2.3f, 2.4f, 2.5f}, {1.0f});
  // Two meshes where the scene draws four.
  WriteBytes(dir.DataPath("centrifuge.3ds"), ReadBytes(TestDataDir() + "/3ds/Granate.3DS"));
  std::vector<TImage> frames;
  const TProcessResult run = RenderFrames(dir, {1.5f}, frames);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  size_t mentions = 0;
  for (size_t at = run.err.find("centrifuge.3ds"); at != std::string::npos;
       at = run.err.find("centrifuge.3ds", at + 1))
    ++mentions;
  EXPECT_EQ(mentions, 1u) << run.err;
}
