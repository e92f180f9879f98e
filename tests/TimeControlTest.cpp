// Time control: a seek lands on the very frame a run from the start draws, a capture split
// into frame ranges joins into the whole capture, and --loop starts over with the same
// frames. All on a short sync track of the test's own, so the runs from the start are short.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/SceneFrameSupport.h"

namespace {
namespace fs = std::filesystem;

// Eight parts of a second each (Credits 0 and 1, Centrifuge, Room, Glowball, Metafield,
// Final 6 and 7), with accents in every part: the Centrifuge jumps to random places on two.
const std::vector<float> ShortParts = {1.1f, 2.1f, 3.1f, 4.1f, 5.1f, 6.1f, 7.1f, 8.1f};
const std::vector<float> ShortAccents = {0.5f, 1.5f, 2.4f, 2.8f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};

TProcessResult RunDemo(const TDemoDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--no-dialogs", "--seed", "3"});
  return RunProgram(ProgramPath("kivera6-invitro"), args,
                    {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, 580, dir.Path());
}

std::string Frame(const std::string& dir, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/%06d.png", n);
  return dir + name;
}
}  // namespace

TEST(Seek, EveryScenesFrameAtTwoMomentsEqualsTheRunFromTheStart) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), ShortParts, ShortAccents);
  std::vector<std::string> seek, full;
  for (int part = 0; part < 8; ++part)
    for (float into : {0.35f, 0.85f}) {
      char time[32];
      std::snprintf(time, sizeof time, "%.3f", double(float(part) + 0.1f + into));
      const std::string name = dir.Path() + "/p" + std::to_string(part) + "-" + time;
      seek.insert(seek.end(), {"--screenshot", time, name + "-seek.png"});
      full.insert(full.end(), {"--screenshot", time, name + "-full.png"});
    }
  full.push_back("--no-seek");
  const TProcessResult seeking = RunDemo(dir, seek);
  ASSERT_EQ(seeking.exitCode, 0) << seeking.err;
  const TProcessResult drawing = RunDemo(dir, full);
  ASSERT_EQ(drawing.exitCode, 0) << drawing.err;
  for (size_t i = 2; i < seek.size(); i += 3) {
    const std::vector<uint8_t> landed = ReadBytes(seek[i]);
    EXPECT_FALSE(landed.empty()) << seek[i];
    EXPECT_TRUE(landed == ReadBytes(full[i])) << seek[i] << " differs from the run from the start";
  }
}

TEST(CaptureRange, TwoHalvesJoinIntoTheWholeCapture) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), ShortParts, ShortAccents);
  const std::string whole = dir.Path() + "/whole", parts = dir.Path() + "/parts";
  const std::vector<std::string> common = {"--fps", "10", "--duration", "3.2"};
  auto capture = [&](const std::string& out, std::vector<std::string> extra) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--capture", out});
    args.insert(args.end(), extra.begin(), extra.end());
    const TProcessResult run = RunDemo(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
  };
  capture(whole, {});
  // The second half first: the first must not remove its frames.
  capture(parts, {"--frames", "16:31"});
  capture(parts, {"--frames", "0:15"});
  for (int n = 0; n < 32; ++n) {
    const std::vector<uint8_t> expected = ReadBytes(Frame(whole, n));
    ASSERT_FALSE(expected.empty()) << n;
    EXPECT_TRUE(ReadBytes(Frame(parts, n)) == expected) << "frame " << n;
  }
  EXPECT_FALSE(fs::exists(Frame(parts, 32)));
  EXPECT_TRUE(ReadBytes(parts + "/music.wav") == ReadBytes(whole + "/music.wav"));
}

TEST(Loop, EveryLoopAfterTheFirstDrawsTheSameFrames) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  // Parts of 0.3 s: at 10 frames a second a loop is about 25 frames (the run says how many).
  WriteSync(dir.DataPath("music.snc"), {0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f, 2.1f, 2.4f},
            {0.45f, 0.7f, 0.75f, 1.3f, 1.6f, 2.0f});
  const std::string out = dir.Path() + "/loops";
  const TProcessResult run = RunDemo(
      dir, {"--loop", "--print-frames", "--fps", "10", "--duration", "8", "--capture", out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int loopFrames = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "loop 2 starts after %d frames", &loopFrames), 1) << run.out;
  ASSERT_GE(loopFrames, 20);
  ASSERT_LE(loopFrames, 26);
  EXPECT_NE(run.out.find("loop 3 starts"), std::string::npos) << run.out;
  // The first loop starts from the GL state start-up leaves, the later ones from the state
  // a loop leaves, which still differs in one frame of the first loop (see issue 13's note);
  // from the second loop on, every loop draws the same frames.
  for (int n = 0; n < loopFrames; ++n) {
    const std::vector<uint8_t> second = ReadBytes(Frame(out, n + loopFrames));
    ASSERT_FALSE(second.empty()) << n;
    EXPECT_TRUE(ReadBytes(Frame(out, n + 2 * loopFrames)) == second) << "third loop, frame " << n;
  }
  // A loop is not a still: the scenes move within it.
  EXPECT_FALSE(ReadBytes(Frame(out, loopFrames + 3)) == ReadBytes(Frame(out, loopFrames + 12)));
}
