// Time control: a seek lands on the very frame a run from the start draws, a capture split
// into frame ranges joins into the whole capture, --loop starts over with the same frames
// and music, --dev keys and sync reloads move a live run, --start starts the music there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/SoundFile.h"
#include "tests/SceneFrameSupport.h"
#include "tests/ToneFixture.h"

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

// The middle of every part reached by a live jump (the one --start, the --dev keys and a
// sync reload make) from a later part and from an earlier one: the frame it draws is the
// frame a run from the start draws there, but for how the driver splits the Metafield's
// quads, and the first frame after each jump follows by one frame's time.
TEST(Jump, IntoEveryPartFromALaterAndAnEarlierPartDrawsTheRunFromTheStartsFrame) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), ShortParts, ShortAccents);
  // A hair before a frame of the 1/60 s clock, so both runs land on that frame.
  auto middle = [](int part) { return 0.1 + std::round((part + 0.5) * 60) / 60 - 0.002; };
  struct TCase {
    int part;
    double later, earlier;  // where the jumps come from
  };
  std::vector<TCase> cases;
  for (int part = 0; part < 8; ++part)
    cases.push_back({part, part < 7 ? middle(std::min(part + 4, 7)) : 8.0,
                     part > 0 ? middle(std::max(part - 4, 0)) : 0.2});
  std::vector<std::string> reference, jumps;
  auto name = [&](int part, const char* kind) {
    return dir.Path() + "/p" + std::to_string(part) + "-" + kind + ".png";
  };
  auto text = [](double time) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", time);
    return std::string(buffer);
  };
  for (const TCase& c : cases) {
    const std::string at = text(middle(c.part));
    reference.insert(reference.end(), {"--screenshot", at, name(c.part, "run")});
    jumps.insert(jumps.end(), {"--test-jump-from", text(c.later), "--screenshot", at,
                               name(c.part, "from-later")});
    jumps.insert(jumps.end(), {"--test-jump-from", text(c.earlier), "--screenshot", at,
                               name(c.part, "from-earlier")});
  }
  jumps.push_back("--print-frames");
  const TProcessResult run = RunDemo(dir, reference);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TProcessResult jumped = RunDemo(dir, jumps);
  ASSERT_EQ(jumped.exitCode, 0) << jumped.err;
  for (const TCase& c : cases) {
    const TImage expected = ReadPng(name(c.part, "run"));
    ASSERT_GT(expected.Width, 0) << c.part;
    for (const char* kind : {"from-later", "from-earlier"}) {
      const TImage landed = ReadPng(name(c.part, kind));
      ASSERT_EQ(landed.Pixels.size(), expected.Pixels.size()) << c.part << " " << kind;
      double difference = 0;
      for (size_t i = 0; i < landed.Pixels.size(); ++i)
        difference += std::abs(int(landed.Pixels[i]) - int(expected.Pixels[i]));
      EXPECT_LE(difference / double(landed.Pixels.size()), 2.0)
          << "part " << c.part << ", " << kind << ": mean difference in levels";
    }
  }
  // Two jumps a screenshot (to where it comes from, then to its time), each followed by a
  // frame one step of the 1/60 s clock on.
  const std::regex line(R"(first frame after a jump: FrameDelta ([0-9.]+) s)");
  int lines = 0;
  for (auto it = std::sregex_iterator(jumped.out.begin(), jumped.out.end(), line);
       it != std::sregex_iterator(); ++it, ++lines)
    EXPECT_EQ((*it)[1], "0.0167") << jumped.out;
  EXPECT_EQ(lines, 2 * 2 * 8) << jumped.out;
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

// The video's decoded frames and sound, one line each (ffmpeg's framemd5).
std::string DecodedFrames(const std::string& video) {
  const TProcessResult run =
      RunProgram(FindProgramOnPath("ffmpeg"), {"-v", "error", "-i", video, "-f", "framemd5", "-"});
  return run.exitCode == 0 ? run.out : "";
}

TProcessResult RunFarm(const TDemoDir& dir, const std::string& logins, const std::string& out,
                       const std::vector<std::string>& env = {}) {
  return RunProgram(SourceDir() + "/scripts/farm-capture.sh",
                    {"--sshlogin", logins, "--ranges", "3", "--demo", ProgramPath("kivera6-invitro"),
                     "--data", dir.Path() + "/data", out, "--seed", "3", "--fps", "10"},
                    env, 580, dir.Path());
}

// A demo of 2.4 s: about 24 frames at 10 a second.
const std::vector<float> FarmParts = {0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f, 2.1f, 2.4f};
const std::vector<float> FarmAccents = {0.45f, 0.7f, 1.3f, 1.6f, 2.0f};

bool HaveFarmTools() {
  return HavePosixShell() && !FindProgramOnPath("parallel").empty() &&
         !FindProgramOnPath("ffmpeg").empty();
}

// A short track drawn by four processes (frame 0, then three ranges on two slots) makes the
// video one process makes.
TEST(CaptureFarm, TwoLocalSlotsMakeTheOneProcessVideo) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  if (!HaveFarmTools()) GTEST_SKIP() << "needs bash, GNU parallel and ffmpeg (scripts/install-deps.sh)";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), FarmParts, FarmAccents);
  const TProcessResult one = RunDemo(dir, {"--fps", "10", "--capture", dir.Path() + "/one.mp4"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const TProcessResult farm = RunFarm(dir, "2/:", dir.Path() + "/farm.mp4");
  ASSERT_EQ(farm.exitCode, 0) << farm.err;
  const std::string frames = DecodedFrames(dir.Path() + "/one.mp4");
  std::istringstream lines(frames);
  int videoFrames = 0;
  for (std::string line; std::getline(lines, line);) videoFrames += line.starts_with("0,");
  EXPECT_GE(videoFrames, 20);
  EXPECT_TRUE(HasText(farm.err, "farm-capture: " + std::to_string(videoFrames) +
                                    " frames of 800x600 at 10 fps")) << farm.err;
  EXPECT_TRUE(DecodedFrames(dir.Path() + "/farm.mp4") == frames) << "the decoded videos differ";
  EXPECT_FALSE(fs::exists(dir.Path() + "/farm.mp4.frames"));  // the gathered frames are gone
}

// "render2" is this machine reached through a stand-in for ssh: once with data whose
// checksums differ, once as itself, listed beside ':'. Neither draws a frame.
TEST(CaptureFarm, RefusesMachinesThatDifferOrRepeat) {
  if (!HaveFarmTools()) GTEST_SKIP() << "needs bash, GNU parallel and ffmpeg (scripts/install-deps.sh)";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), FarmParts, FarmAccents);  // short, should one be drawn
  const std::string bin = dir.Path() + "/other-bin";
  fs::create_directories(bin);
  WriteText(bin + "/sha256sum",
            "#!/bin/sh\n[ $# = 0 ] && exec sha256sum.real; sha256sum.real \"$@\"; echo other\n");
  LinkFile(FindProgramOnPath("sha256sum"), bin + "/sha256sum.real");
  WriteText(dir.Path() + "/ssh",
            "#!/bin/sh\n"
            "while [ $# -gt 0 ]; do case \"$1\" in -l|-p|-o|-i|-S) shift 2;; -*) shift;; *) break;; esac; done\n"
            "shift; [ \"$1\" = -- ] && shift\n"
            "[ \"$OTHER_DATA\" = 1 ] && PATH=" + bin + ":$PATH\n"
            "exec sh -c \"$*\"\n");
  fs::permissions(bin + "/sha256sum", fs::perms::owner_all);
  fs::permissions(dir.Path() + "/ssh", fs::perms::owner_all);
  const struct {
    const char* otherData;
    const char* says;
  } cases[] = {
      {"1", "farm-capture: the machines' builds, data or Mesa differ"},
      {"0", "farm-capture: one machine is listed twice"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.Path() + "/farm.mp4";
    const TProcessResult run = RunFarm(dir, "1/:,1/render2", out,
                                       {"PARALLEL_SSH=" + dir.Path() + "/ssh",
                                        std::string("OTHER_DATA=") + c.otherData});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(HasText(run.err, c.says)) << run.err;
    EXPECT_FALSE(HasText(run.err, "VideoCapture:")) << run.err;  // nothing drawn
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(Loop, EveryLoopDrawsTheSameFramesAndHearsTheMusicFromItsStart) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  // Parts of 0.3 s: at 10 frames a second a loop is about 25 frames (the run says how many).
  WriteSync(dir.DataPath("music.snc"), {0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f, 2.1f, 2.4f},
            {0.45f, 0.7f, 0.75f, 1.3f, 1.6f, 2.0f});
  // A second of music in a loop of two and a half: heard at each loop's start only if the
  // music starts again there.
  ASSERT_TRUE(WriteToneMp3(dir.DataPath("music.mp3"), 1.0));
  const std::string out = dir.Path() + "/loops";
  const TProcessResult run = RunDemo(
      dir, {"--loop", "--print-frames", "--fps", "10", "--duration", "8", "--capture", out});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int loopFrames = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "loop 2 starts after %d frames", &loopFrames), 1) << run.out;
  ASSERT_GE(loopFrames, 20);
  ASSERT_LE(loopFrames, 26);
  EXPECT_NE(run.out.find("loop 3 starts"), std::string::npos) << run.out;
  // The restart puts back the scenes, the sync track, the seed, the clock and the GL state
  // start-up left: the second and third loops draw the first loop's frames.
  for (int n = 0; n < loopFrames; ++n) {
    const std::vector<uint8_t> first = ReadBytes(Frame(out, n));
    ASSERT_FALSE(first.empty()) << n;
    EXPECT_TRUE(ReadBytes(Frame(out, n + loopFrames)) == first) << "second loop, frame " << n;
    EXPECT_TRUE(ReadBytes(Frame(out, n + 2 * loopFrames)) == first) << "third loop, frame " << n;
  }
  // A loop is not a still: the scenes move within it.
  EXPECT_FALSE(ReadBytes(Frame(out, 3)) == ReadBytes(Frame(out, 12)));
  // The soundtrack starts the music again with each loop: 4410 samples a frame at 10 fps.
  TDecodedSound wav;
  ASSERT_TRUE(ReadWav(out + "/music.wav", wav));
  ASSERT_EQ(wav.Channels, 2);
  const size_t loopSamples = size_t(loopFrames) * 4410 * 2;
  ASSERT_GE(wav.Samples.size(), 2 * loopSamples + 4410 * 2);
  bool heard = false;
  for (size_t i = 0; i < 4410 * 2; ++i) {
    heard |= wav.Samples[i] != 0;
    ASSERT_EQ(wav.Samples[loopSamples + i], wav.Samples[i]) << "sample " << i / 2;
    ASSERT_EQ(wav.Samples[2 * loopSamples + i], wav.Samples[i]) << "sample " << i / 2;
  }
  EXPECT_TRUE(heard);
}

namespace {
TProcessResult RunLive(const TDemoDir& dir, std::vector<std::string> args,
                       std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"}) {
  args.insert(args.begin(), {"--no-dialogs", "--window", "--seed", "3"});
  env.push_back("LIBGL_ALWAYS_SOFTWARE=1");
  return RunProgram(ProgramPath("kivera6-invitro"), args, env, 120, dir.Path());
}

// Every "NAME A s[, part P]" line --dev printed, in order.
struct TDevLine {
  std::string what;
  double time = 0;
  int part = -1;
};
std::vector<TDevLine> DevLines(const std::string& err) {
  std::vector<TDevLine> lines;
  const std::regex line(R"(kivera6-invitro: (at|paused at|playing from) ([0-9.]+) s(, part ([0-9]+))?)");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator(); ++it)
    lines.push_back({(*it)[1], std::stod((*it)[2]), (*it)[4].matched ? std::stoi((*it)[4]) : -1});
  return lines;
}
}  // namespace

TEST(DevMode, KeysJumpPauseAndGoToTheNextPart) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  WriteSync(dir.DataPath("music.snc"), ShortParts, ShortAccents);
  // Right a second on, PageDown to the next part's start, Space twice, then Shift+Right ten
  // seconds on, past the end: the run ends there.
  const TProcessResult run = RunLive(
      dir, {"--dev", "--test-keys", "0.3:right,0.8:pagedown,1.2:space,1.6:space,2.0:shift+right"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<TDevLine> lines = DevLines(run.err);
  ASSERT_EQ(lines.size(), 5u) << run.err;
  EXPECT_EQ(lines[0].what, "at");
  EXPECT_GE(lines[0].time, 1.4);  // pressed 0.3 s in: DemoTime 0.4 at least, plus one second
  ASSERT_GE(lines[0].part, 1);
  ASSERT_LE(lines[0].part, 6);
  EXPECT_EQ(lines[1].what, "at");
  EXPECT_EQ(lines[1].part, lines[0].part + 1);
  EXPECT_NEAR(lines[1].time, ShortParts[size_t(lines[0].part)], 0.01);  // where it begins
  EXPECT_EQ(lines[2].what, "paused at");
  EXPECT_EQ(lines[3].what, "playing from");
  EXPECT_EQ(lines[3].time, lines[2].time);  // nothing moved while paused
  EXPECT_GE(lines[2].time, lines[1].time);
  EXPECT_EQ(lines[4].what, "at");
  EXPECT_GE(lines[4].time, lines[3].time + 10);
  EXPECT_EQ(lines[4].part, 8);
}

// Paused, a jump of a second lands a second away, however many are made; the first frame
// after --start follows by one frame's time, not by the time its seek took.
TEST(DevMode, PausedJumpsLandExactlyWhereTheyAim) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  const TProcessResult run = RunLive(
      dir, {"--dev", "--start", "30", "--print-frames", "--test-keys",
            "0.3:space,0.6:right,0.9:left,1.2:right,1.5:left,1.8:right,2.1:left,2.4:shift+right,"
            "2.7:shift+left,3.0:escape"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<TDevLine> lines = DevLines(run.err);
  ASSERT_EQ(lines.size(), 9u) << run.err;
  EXPECT_EQ(lines[0].what, "paused at");
  const double steps[] = {1, 0, 1, 0, 1, 0, 10, 0};
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(lines[i + 1].what, "at");
    EXPECT_NEAR(lines[i + 1].time, lines[0].time + steps[i], 0.011) << run.err;
  }
  double delta = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str(), "first frame after a jump: FrameDelta %lf s", &delta), 1)
      << run.out;
  EXPECT_GE(delta, 1.0 / 60 - 1e-4);
  // Plus the moment it took to reach the first frame, a few ms on a loaded machine; the seek
  // to 30 s itself takes most of a second, which is what must not show here.
  EXPECT_LE(delta, 1.0 / 60 + 0.1);
}

TEST(DevMode, TakesAChangedSyncTrackAndKeepsTheOldOneWhenTheNewIsBroken) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  const std::string snc = dir.DataPath("music.snc");
  // Parts that do not end within the run, so only a reload can move the part.
  WriteSync(snc, {100.1f, 101.1f, 102.1f, 103.1f, 104.1f, 105.1f, 106.1f, 107.1f}, {});
  // Late enough that start-up has read the first track even on a busy machine.
  std::thread musician([&] {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    WriteBytes(snc, std::vector<uint8_t>(100, 0));  // cut short
    std::this_thread::sleep_for(std::chrono::seconds(1));
    WriteSync(snc, {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 300.0f}, {});  // would never end
    std::this_thread::sleep_for(std::chrono::seconds(1));
    WriteSync(snc, {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 300.0f, 301.0f}, {});
  });
  const TProcessResult run = RunLive(dir, {"--dev", "--test-keys", "11:escape"});
  musician.join();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("music.snc not reloaded, keeping the old track: it is 100 bytes, not 1616"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("music.snc not reloaded, keeping the old track: parts: 7 end times, not 8"),
            std::string::npos)
      << run.err;
  std::smatch reload;
  ASSERT_TRUE(std::regex_search(run.err, reload,
                                std::regex(R"(music\.snc reloaded at ([0-9.]+) s, part ([0-9]+))")))
      << run.err;
  // Under the old track every moment of the run is in part 0; under the new one, part 6.
  EXPECT_GT(std::stod(reload[1]), 3.0);
  EXPECT_EQ(reload[2], "6");
}

TEST(StartAt, TheMusicBeginsAtTheStartTime) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TDemoDir dir;
  const std::string recording = dir.Path() + "/heard.raw";
  const TProcessResult run =
      RunLive(dir, {"--start", "30", "--test-keys", "0.5:escape"},
              {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<uint8_t> bytes = ReadBytes(recording);
  std::vector<int16_t> heard(bytes.size() / 2);
  std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
  size_t first = 0;  // the recording may begin with silence while the music opens
  while (first < heard.size() && heard[first] == 0) ++first;
  first &= ~size_t(1);
  constexpr size_t Window = 2048;  // frames compared
  ASSERT_GE(heard.size(), first + 2 * Window) << "too little heard";
  // DemoTime 30 is music time 29.9: look for the heard samples in the decoded music around it.
  TSoundStream* music = OpenSoundStream(GeneratedDataDir() + "/music.mp3", 44100);
  ASSERT_NE(music, nullptr);
  const int64_t expected = int64_t(29.9 * 44100), from = expected - 4410;
  ASSERT_TRUE(SeekSoundStream(music, from));
  std::vector<int16_t> decoded(2 * 8820 + 2 * Window);
  ASSERT_EQ(ReadSoundStream(music, decoded.data(), int64_t(decoded.size() / 2)),
            int64_t(decoded.size() / 2));
  CloseSoundStream(music);
  int64_t bestOffset = -1;
  long long bestDifference = -1;
  for (size_t offset = 0; offset + Window <= decoded.size() / 2 - 1; ++offset) {
    long long difference = 0;
    for (size_t i = 0; i < 2 * Window; ++i)
      difference += std::abs(int(heard[first + i]) - int(decoded[2 * offset + i]));
    if (bestDifference < 0 || difference < bestDifference) {
      bestDifference = difference;
      bestOffset = int64_t(offset);
    }
  }
  // The same decoder: the heard music is the decoded one, a frame of video (735 samples) at most
  // from where it should start.
  EXPECT_LE(bestDifference, 2 * long(Window)) << "the heard music is not the decoded music";
  EXPECT_NEAR(double(from + bestOffset), double(expected), 735.0);
}
