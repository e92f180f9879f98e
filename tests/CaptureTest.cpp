// Capture to video: the real program on the generated data, its files read back.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>

#include "platform/WideText.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/Files.h"
#include "platform/SoundFile.h"
#include "runtime/Kivera_Invitro.h"
#include "time/Sync.h"
#include "platform/Process.h"
#include "runtime/VideoCapture.h"
#include "runtime/WavFile.h"
#include "tests/TestSupport.h"
#include "tests/ToneFixture.h"

namespace {
namespace fs = std::filesystem;

std::string DataDir() { return SourceDir() + "/data"; }

TProcessResult RunCapture(const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}, double timeout = 300) {
  std::vector<std::string> all = {"--no-dialogs", "--data", DataDir()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(ProgramPath("kivera6-invitro"), all, env, timeout);
}

bool PngDecodes(const std::string& path, int width, int height) {
  const TImage image = ReadPng(path);
  return image.Width == width && image.Height == height;
}

std::vector<std::string> FrameFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct TProbe {
  int videoFrames = -1;
  double videoSeconds = -1, audioSeconds = -1;
  std::string videoCodec, audioCodec;
  int audioRate = 0;
};

TProbe Probe(const std::string& file) {
  TProbe probe;
  const TProcessResult run = RunProgram(
      FindProgramOnPath("ffprobe"),
      {"-v", "error", "-count_frames", "-show_entries",
       "stream=codec_type,codec_name,nb_read_frames,duration,sample_rate", "-of", "compact", file});
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    auto field = [&](const std::string& name) {
      const size_t at = line.find("|" + name + "=");
      if (at == std::string::npos) return std::string();
      const size_t start = at + name.size() + 2;
      return line.substr(start, line.find('|', start) - start);
    };
    if (field("codec_type") == "video") {
      probe.videoCodec = field("codec_name");
      probe.videoFrames = std::atoi(field("nb_read_frames").c_str());
      probe.videoSeconds = std::atof(field("duration").c_str());
    } else if (field("codec_type") == "audio") {
      probe.audioCodec = field("codec_name");
      probe.audioRate = std::atoi(field("sample_rate").c_str());
      probe.audioSeconds = std::atof(field("duration").c_str());
    }
  }
  return probe;
}

// Starts a capture in the background, sends SIGINT (or what signals says) once waitFor
// (a shell test) holds, and prints "exit=N".
TProcessResult InterruptCapture(const std::string& output, const std::string& errFile,
                                const std::string& waitFor,
                                const std::string& signals = "kill -INT $pid") {
  const std::string script =
      "\"$DEMO\" --no-dialogs --data '" + DataDir() + "' --seed 3 --fps 10 --capture '" + output +
      "' 2>'" + errFile + "' & pid=$!\n"
      "i=0; while ! " + waitFor + " && [ $i -lt 1200 ]; do sleep 0.1; i=$((i+1)); done\n"
      "sleep 0.3; " + signals + "; wait $pid; echo \"exit=$?\"\n";
  return RunProgram("/bin/sh", {"-c", script}, {"DEMO=" + ProgramPath("kivera6-invitro")}, 300);
}

int KeptFrames(const std::string& err) {
  std::smatch match;
  static const std::regex kept("interrupted; kept ([0-9]+) frames");
  return std::regex_search(err, match, kept) ? std::stoi(match[1]) : -1;
}
}  // namespace

TEST(WavWriter, HeaderIsValidAfterEveryAppend) {
  TTempDir dir;
  TWavWriter writer;
  ASSERT_TRUE(writer.Open(dir / "a.wav", 22050, 2));
  // Under a temporary name until complete; a.wav appears only on Close.
  const std::string open = writer.TemporaryPath();
  TDecodedSound wav;
  EXPECT_TRUE(ReadWav(open, wav));
  EXPECT_FALSE(FileExists(dir / "a.wav"));
  const int16_t samples[] = {1, -1, 32767, -32768, 300, -300};
  ASSERT_TRUE(writer.Append(samples, 3));
  ASSERT_TRUE(ReadWav(open, wav));  // still open, as after an interrupted capture
  EXPECT_EQ(wav.Samples, std::vector<int16_t>(std::begin(samples), std::end(samples)));
  ASSERT_TRUE(writer.AppendSilence(5000));
  ASSERT_TRUE(writer.Close());
  EXPECT_FALSE(FileExists(open));
  ASSERT_TRUE(ReadWav(dir / "a.wav", wav));  // 16-bit PCM, or the reader refuses it
  EXPECT_EQ(wav.Rate, 22050);
  EXPECT_EQ(wav.Channels, 2);
  EXPECT_EQ(wav.Frames(), 5003);
  EXPECT_EQ(wav.Samples.back(), 0);
}

// After a failed write the soundtrack is cut back to whole frames and kept, as the frames are.
TEST(WavWriter, KeepsItsFirstFramesAfterAFailure) {
  TTempDir dir;
  TWavWriter writer;
  ASSERT_TRUE(writer.Open(dir / "a.wav", 44100, 2));
  const int16_t samples[] = {1, -1, 2, -2, 3, -3};
  ASSERT_TRUE(writer.Append(samples, 3));
  ASSERT_TRUE(writer.AppendSilence(1000));
  ASSERT_TRUE(writer.KeepUpTo(2));
  ASSERT_TRUE(writer.Close());
  TDecodedSound wav;
  ASSERT_TRUE(ReadWav(dir / "a.wav", wav));  // sizes agree with the bytes, or it is refused
  EXPECT_EQ(wav.Samples, std::vector<int16_t>(samples, samples + 4));
}

// A reader of the growing soundtrack (ffmpeg) sees the length it will have from the start.
TEST(WavWriter, DeclaredLengthIsInTheHeaderFromTheStart) {
  TTempDir dir;
  TWavWriter writer;
  ASSERT_TRUE(writer.Open(dir / "a.wav", 44100, 2, 44100));
  ASSERT_TRUE(writer.AppendSilence(100));
  const std::vector<uint8_t> bytes = ReadBytes(writer.TemporaryPath());
  ASSERT_EQ(bytes.size(), 44u + 400u);
  EXPECT_EQ(bytes[40] | bytes[41] << 8 | bytes[42] << 16 | bytes[43] << 24, 44100 * 4);
  writer.Discard();
}

// Outputs: any name the file system takes; a new one never replaces what appeared
// meanwhile; the permissions a plain fopen gives, also when threads create files at once.
TEST(Outputs, TheLongestNameTheFileSystemTakesWorks) {
  TTempDir dir;
  const std::string name = dir / (std::string(246, 'a') + ".png");  // 250 bytes
  ASSERT_TRUE(WriteFileBytes(name, {1, 2, 3})) << std::strerror(errno);
  EXPECT_EQ(ReadBytes(name), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(Outputs, ANewOutputNeverReplacesOneMadeMeanwhile) {
  TTempDir dir;
  TOutputFile output;
  ASSERT_TRUE(CreateOutputFile(dir / "b.txt", output));
  std::fputs("mine", output.File);
  WriteText(dir / "b.txt", "theirs");
  EXPECT_FALSE(FinishOutputFile(output, false, TFinish::New));
  EXPECT_EQ(errno, EEXIST);
  const std::vector<uint8_t> kept = ReadBytes(dir / "b.txt");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "theirs");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

#ifndef _WIN32
TEST(Outputs, ThreadsCreatingFilesAllGetTheUmasksPermissions) {
  TTempDir dir;
  const mode_t old = umask(022);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i)
        WriteFileBytes(dir / (std::to_string(t) + "-" + std::to_string(i)), {}, TFinish::ReplaceUnsynced);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(umask(old), mode_t(022));
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 80);
}
#endif

TEST(Capture, HelpListsEveryOptionOnOneLine) {
  const TProcessResult run = RunProgram(ProgramPath("kivera6-invitro"), {"--help"});
  ASSERT_EQ(run.exitCode, 0);
  const char* options[] = {"-fps",         "--window", "--no-vsync",     "--no-dialogs",
                           "--data DIR",   "--seed N", "--screenshot T OUT.png",
                           "--capture OUT", "--fps N", "--duration S"};
  for (const char* option : options) {
    const std::regex line(std::string("\n  ") + option + " +[a-z-]");
    EXPECT_TRUE(std::regex_search(run.out, line)) << option << "\n" << run.out;
  }
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
}

TEST(Capture, CommandLinesThatCannotCapture) {
  const std::vector<std::vector<std::string>> cases = {
      {"--fps", "30"},                                       // --fps alone
      {"--duration", "2"},                                   // --duration alone
      {"--capture", "x", "--screenshot", "1", "y.png"},      // two offline modes
      {"--capture", "x", "--fps", "0"},                      // out of range
      {"--capture", "x", "--fps", "12.5"},                   // not a whole number
      {"--capture", "x", "--duration", "-1"},                // not positive
      {"--capture", ""},                                     // no name
      {"--capture", "x", "--duration", "21601"},             // past six hours
      {"--capture", "x", "--frames", "0:99999999999999999999"},  // past any capture
  };
  for (const auto& args : cases) {
    const TProcessResult run = RunProgram(ProgramPath("kivera6-invitro"), args);
    EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args[1];
  }
}

TEST(Capture, ShortCaptureIsReproducibleWithItsSoundtrack) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  for (const char* name : {"one", "two%"}) {
    const TProcessResult run =
        RunCapture({"--seed", "7", "--fps", "10", "--duration", "2", "--capture", dir / name});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The line that joins the frames and the music, ready to paste: "%%" is ffmpeg's "%".
    const std::string pattern = dir / (std::string(name) == "one" ? "one" : "two%%") + "/%06d.png";
    EXPECT_TRUE(HasText(run.out, "ffmpeg -framerate 10 -i " + QuoteForShell(pattern))) << run.out;
  }
  const std::vector<std::string> frames = FrameFiles(dir / "one");
  ASSERT_EQ(frames.size(), 20u);  // 2 s at 10 frames a second
  EXPECT_EQ(frames.front(), "000000.png");
  EXPECT_EQ(frames.back(), "000019.png");
  EXPECT_EQ(FrameFiles(dir / "two%"), frames);
  for (const std::string& frame : frames) {
    EXPECT_TRUE(PngDecodes(dir / ("one/" + frame), 800, 600)) << frame;
    EXPECT_EQ(ReadBytes(dir / ("one/" + frame)), ReadBytes(dir / ("two%/" + frame))) << frame;
  }

  // The soundtrack is the music from its first sample, exactly as the demo decodes it.
  TDecodedSound wav;
  ASSERT_TRUE(ReadWav(dir / "one/music.wav", wav));
  EXPECT_EQ(wav.Rate, 44100);
  EXPECT_EQ(wav.Channels, 2);
  EXPECT_EQ(wav.Frames(), 2 * 44100);
  TDecodedSound music;
  ASSERT_TRUE(DecodeSoundFile(DataDir() + "/music.mp3", 44100, music));
  ASSERT_GT(music.Samples.size(), wav.Samples.size());
  EXPECT_TRUE(std::equal(wav.Samples.begin(), wav.Samples.end(), music.Samples.begin()));
}

// Frame n of a capture is the picture the 60 Hz offline clock shows at DemoTime n/60 + 0.1,
// the same one --screenshot writes; one run writes several screenshots.
TEST(Capture, FramesAreTheScreenshotsOfTheirMoment) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  // The counter (frames / DemoTime: 10, 17, 22) tells neighbouring frames apart.
  const TProcessResult capture =
      RunCapture({"-fps", "--seed", "5", "--duration", "0.05", "--capture", dir / "c"});
  ASSERT_EQ(capture.exitCode, 0) << capture.err;
  ASSERT_EQ(FrameFiles(dir / "c").size(), 3u);
  // Frame 1 is at DemoTime 0.1167, frame 2 at 0.1333; given out of order on purpose.
  const TProcessResult shots = RunCapture({"-fps", "--seed", "5", "--screenshot", "0.13",
                                           dir / "b.png", "--screenshot", "0.1", dir / "a.png"});
  ASSERT_EQ(shots.exitCode, 0) << shots.err;
  // Frames are compressed for speed and screenshots for size: the pixels are what must agree.
  auto pixels = [&](const std::string& name) { return ReadPng(dir / name).Pixels; };
  ASSERT_EQ(pixels("a.png").size(), 800u * 600u * 3u);
  EXPECT_EQ(pixels("a.png"), pixels("c/000000.png"));
  EXPECT_EQ(pixels("b.png"), pixels("c/000002.png"));
  EXPECT_NE(pixels("b.png"), pixels("c/000001.png"));

  // Deep in the Room, whose eye turns a step each frame: a range reaches frame n on the same
  // 1/60 s steps as a screenshot of DemoTime 0.1 + n/60 (40.0 s and 40.0167 s here).
  const TProcessResult range =
      RunCapture({"--seed", "5", "--frames", "2394:2395", "--capture", dir / "r"});
  ASSERT_EQ(range.exitCode, 0) << range.err;
  const TProcessResult roomShots = RunCapture(
      {"--seed", "5", "--screenshot", "39.995", dir / "r0.png", "--screenshot", "40.01", dir / "r1.png"});
  ASSERT_EQ(roomShots.exitCode, 0) << roomShots.err;
  EXPECT_EQ(pixels("r0.png"), pixels("r/002394.png"));
  EXPECT_EQ(pixels("r1.png"), pixels("r/002395.png"));
  EXPECT_NE(pixels("r0.png"), pixels("r1.png"));
}

// Before the first frame a capture says what it will make; after the first frames, how long
// it will take.
TEST(Capture, SaysTheFramesAndTheSizeFirstThenEstimatesTheTime) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  struct TCase {
    std::vector<std::string> args;
    std::string output, first;
    int frames;
  };
  const std::vector<TCase> cases = {
      {{"--resolution", "640x480"}, "whole", "15 frames of 640x480 at 10 fps (1.50 s of video)", 15},
      {{"--frames", "3:14"}, "range", "frames 3 to 14, 12 of the capture's 15 frames of 800x600 at 10 fps", 12},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args = {"--fps", "10", "--duration", "1.5", "--capture", dir / c.output};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TProcessResult run = RunCapture(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string err = SeparatorsFolded(run.err);
    const size_t first = err.find("VideoCapture: " + c.first + ", to " + SeparatorsFolded(dir / c.output) + "\n");
    const size_t bar = err.find(" frames  ");
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_LT(first, bar) << err;  // before the progress bar's first line
    // Ten frames in: the whole time, from the rate of the frames after the first.
    const std::regex estimate("\nVideoCapture: about [0-9]+:[0-9]{2} in all for " +
                              std::to_string(c.frames) + " frames \\([0-9.]+ a second, judged by the first 10\\)\n");
    EXPECT_TRUE(std::regex_search(err, estimate)) << err;
    EXPECT_EQ(FrameFiles(dir / c.output).size(), size_t(c.frames));
  }
}

TEST(Capture, Mp4HasTheFramesAndTheDuration) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  if (FindProgramOnPath("ffmpeg").empty() || FindProgramOnPath("ffprobe").empty())
    GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh installs it)";
  TTempDir dir;
  fs::create_directory(dir / "tmp");
  const TProcessResult run =
      RunCapture({"--seed", "7", "--fps", "10", "--duration", "2", "--capture", dir / "out/v.mp4"},
                 {"TMPDIR=" + (dir / "tmp")});  // out/ is made as it is for a PNG directory
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TProbe probe = Probe(dir / "out/v.mp4");
  EXPECT_EQ(probe.videoCodec, "h264");
  EXPECT_EQ(probe.videoFrames, 20);
  EXPECT_NEAR(probe.videoSeconds, 2.0, 0.01);
  EXPECT_EQ(probe.audioCodec, "aac");
  EXPECT_EQ(probe.audioRate, 44100);
  EXPECT_NEAR(probe.audioSeconds, 2.0, 0.05);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));  // the soundtrack handed to ffmpeg is gone
}

// The soundtrack grows with the frames instead of being written whole first: ffmpeg still
// reads all of it (15 s, where only the first 10 s are there before the first frame).
TEST(Capture, Mp4SoundtrackGrowsWithTheFrames) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  if (FindProgramOnPath("ffmpeg").empty() || FindProgramOnPath("ffprobe").empty())
    GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh installs it)";
  TTempDir dir;
  const TProcessResult run =
      RunCapture({"--seed", "7", "--fps", "1", "--duration", "15", "--capture", dir / "v.mp4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TProbe probe = Probe(dir / "v.mp4");
  EXPECT_EQ(probe.videoFrames, 15);
  EXPECT_NEAR(probe.audioSeconds, 15.0, 0.05);
}

// Two MP4 captures to one new name: the one that finishes second fails instead of replacing
// the other's video.
TEST(Capture, SecondOfTwoMp4CapturesToOneNameFails) {
  if (!HavePosixShell()) GTEST_SKIP() << "runs two captures at once from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  if (FindProgramOnPath("ffmpeg").empty() || FindProgramOnPath("ffprobe").empty())
    GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh installs it)";
  TTempDir dir;
  const std::string demo = "\"$DEMO\" --no-dialogs --data '" + DataDir() + "' --fps 10 --capture '" +
                           (dir / "v.mp4") + "' --duration ";
  const std::string script = demo + "5 2>'" + (dir / "long.txt") + "' & long=$!\n" + demo + "1 2>'" +
                             (dir / "short.txt") + "'; echo \"short=$?\"; wait $long; echo \"long=$?\"\n";
  const TProcessResult run =
      RunProgram("/bin/sh", {"-c", script}, {"DEMO=" + ProgramPath("kivera6-invitro")}, 300);
  const std::vector<uint8_t> bytes = ReadBytes(dir / "long.txt");
  const std::string err(bytes.begin(), bytes.end());
  EXPECT_NE(run.out.find("short=0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("long=1"), std::string::npos) << run.out << err;
  EXPECT_TRUE(HasText(err, "VideoCapture: [" + (dir / "v.mp4") + "] was made by another capture meanwhile")) << err;
  EXPECT_EQ(Probe(dir / "v.mp4").videoFrames, 10);
}

// Ranges that share a directory share the settings its first capture recorded there.
TEST(Capture, RangesWithOtherSettingsAreRefusedSayingWhich) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  fs::copy(DataDir(), dir / "data", fs::copy_options::recursive);
  WriteText(dir / "data/extra.txt", "a file the other data does not have\n");
  const std::vector<std::string> range = {"--fps", "10", "--duration", "1", "--capture", dir / "r"};
  auto capture = [&](std::vector<std::string> args) {
    args.insert(args.end(), range.begin(), range.end());
    return RunCapture(args);
  };
  ASSERT_EQ(capture({"--seed", "1", "--frames", "0:1"}).exitCode, 0);
  const struct {
    std::vector<std::string> args;
    std::string difference;  // "" for a range that belongs
  } rows[] = {
      {{"--seed", "2", "--frames", "2:3"}, "(seed 1 there, 2 here)"},
      {{"--seed", "1", "--frames", "2:3", "--resolution", "640x480"}, "(size 800x600 there, 640x480 here)"},
      {{"--seed", "1", "--frames", "2:3", "--data", dir / "data"}, "(data "},
      {{"--seed", "1", "--frames", "2:3"}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args.back());
    const TProcessResult run = capture(row.args);
    if (row.difference.empty()) {
      EXPECT_EQ(run.exitCode, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(HasText(run.err, "VideoCapture: [" + (dir / "r") + "] holds frames of a capture with "
                                 "other settings " + row.difference)) << run.err;
  }
  EXPECT_EQ(FrameFiles(dir / "r"), (std::vector<std::string>{"000000.png", "000001.png", "000002.png", "000003.png"}));
}

// Stopped before its first frame (here while a range seeks to it), a capture leaves nothing.
TEST(Capture, StoppedBeforeTheFirstFrameLeavesNothing) {
  if (!HavePosixShell()) GTEST_SKIP() << "sends signals from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  const std::string script =
      "\"$DEMO\" --no-dialogs --data '" + DataDir() + "' --fps 10 --frames 930:930 --capture '" +
      (dir / "out/r") + "' 2>'" + (dir / "err.txt") + "' & pid=$!\n"
      "i=0; while ! [ -e '" + (dir / "out/r/capture.txt") + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
      "kill -TERM $pid; wait $pid; echo \"exit=$?\"\n";
  const TProcessResult run =
      RunProgram("/bin/sh", {"-c", script}, {"DEMO=" + ProgramPath("kivera6-invitro")}, 300);
  const std::vector<uint8_t> bytes = ReadBytes(dir / "err.txt");
  const std::string err(bytes.begin(), bytes.end());
  EXPECT_NE(run.out.find("exit=130"), std::string::npos) << run.out << err;
  EXPECT_TRUE(HasText(err, "VideoCapture: interrupted before the first frame; nothing written")) << err;
  EXPECT_FALSE(fs::exists(dir / "out")) << err;
}

// A capture into a directory that is not there, on a read-only file system, says the file
// system is read-only (making the directory fails for that), not that the directory is
// missing. The file system is a read-only tmpfs in a mount namespace of the run's own.
TEST(Capture, OnAReadOnlyFileSystemSaysSo) {
  if (!HavePosixShell()) GTEST_SKIP() << "mounts with unshare from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  fs::create_directories(dir / "ro");
  const std::string mount = "unshare -m sh -c 'mount -t tmpfs -o ro,size=64k none \"$0\" && exec \"$@\"' '" +
                            (dir / "ro") + "' ";
  if (RunProgram("/bin/sh", {"-c", mount + "true"}, {}, 30).exitCode != 0)
    GTEST_SKIP() << "cannot mount a file system here (no mount namespace)";
  for (const std::string output : {"missing/frames", "missing/v.mp4"}) {
    const TProcessResult run = RunProgram(
        "/bin/sh",
        {"-c", mount + "\"$DEMO\" --no-dialogs --data '" + DataDir() + "' --fps 10 --duration 0.2 --capture '" +
                   (dir / "ro/") + output + "'"},
        {"DEMO=" + ProgramPath("kivera6-invitro"), "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, 120);
    EXPECT_EQ(run.exitCode, 1) << output << ": " << run.err;
    EXPECT_TRUE(HasText(run.err, "Read-only file system")) << output << ": " << run.err;
    EXPECT_FALSE(HasText(run.err, "No such file or directory")) << output << ": " << run.err;
  }
}

// A looping capture that ends with its loop's last frame (95 frames at 1 fps: the demo's 94
// and the black one) counts that loop's frames, not those of one that never began.
TEST(Capture, LoopingCaptureEndingWithItsLoopPrintsItsFrames) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  const TProcessResult run = RunCapture({"--fps", "1", "--loop", "--duration", "95", "--resolution",
                                         "320x240", "--print-frames", "--capture", dir / "c"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FrameFiles(dir / "c").size(), 95u);
  EXPECT_TRUE(HasText(run.out, "frames: 95\n")) << run.out;
  EXPECT_FALSE(HasText(run.out, "loop 2")) << run.out;
}

// A loop whose new GL context cannot have the picture the frames are drawn into ends with
// a message and exit 1, its frames so far kept, instead of drawing into the window. The
// driver's refusal comes from a preloaded shim that fails every picture after the first.
#ifdef KIVERA_PICTURE_SHIM
TEST(Capture, LoopWhosePictureCannotBeMadeAgainEndsSayingSo) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  // After what the run preloads already (the sanitizer pass: the GL driver); a sanitizer
  // runtime linked as a library must otherwise come first.
  const char* preload = std::getenv("LD_PRELOAD");
  const char* asan = std::getenv("ASAN_OPTIONS");
  const TProcessResult run = RunCapture(
      {"--fps", "1", "--loop", "--duration", "100", "--resolution", "320x240", "--capture", dir / "c"},
      {"LD_PRELOAD=" + std::string(preload ? preload + std::string(":") : "") + KIVERA_PICTURE_SHIM,
       "ASAN_OPTIONS=" + std::string(asan ? asan + std::string(":") : "") + "verify_asan_link_order=0"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(HasText(run.err, "kivera6-invitro: the next loop cannot be drawn: the 320x240 picture cannot be made "
                               "again in the GL context"))
      << run.err;
  EXPECT_EQ(FrameFiles(dir / "c").size(), 95u) << "the first loop's frames stay";
}
#endif

TEST(Capture, Mp4WithoutFfmpegBecomesADirectory) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  const TProcessResult run = RunCapture(
      {"--fps", "10", "--duration", "0.5", "--capture", dir / "v.mp4"}, {"PATH=/nonexistent"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(dir / "v.mp4"));
  EXPECT_EQ(FrameFiles(dir / "v").size(), 5u);
  TDecodedSound wav;
  EXPECT_TRUE(ReadWav(dir / "v/music.wav", wav));
  EXPECT_EQ(wav.Frames(), 22050);
}

// An accent of sync track 1 is heard at the moment the picture first passes it.
TEST(Capture, SyncTrackAccentsLandOnTheAudibleAccent) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  constexpr int Fps = 60;
  constexpr float Seconds = 4.0f;
  TTempDir dir;
  const TProcessResult run = RunCapture({"--seed", "1", "--fps", std::to_string(Fps), "--duration",
                                         std::to_string(Seconds), "--capture", dir / "c"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  TDecodedSound wav;
  ASSERT_TRUE(ReadWav(dir / "c/music.wav", wav));
  ASSERT_EQ(wav.Frames(), int64_t(Seconds * 44100));

  // Energy of the slope (a crude high-pass, where crashes stand out) in 2 ms blocks.
  constexpr size_t Block = 88;
  std::vector<double> energy(size_t(wav.Frames()) / Block, 0.0);
  for (size_t i = 1; i < energy.size() * Block; ++i) {
    const double now = double(wav.Samples[2 * i]) + wav.Samples[2 * i + 1];
    const double before = double(wav.Samples[2 * i - 2]) + wav.Samples[2 * i - 1];
    energy[i / Block] += (now - before) * (now - before);
  }
  auto onsetNear = [&](double seconds) {
    const long centre = long(seconds * 44100 / Block), reach = long(0.15 * 44100 / Block);
    const long low = std::max(0L, centre - reach);
    const long high = std::min(long(energy.size()), centre + reach);
    const double loudest = *std::max_element(energy.begin() + low, energy.begin() + high);
    for (long b = low; b < high; ++b) {
      double previous = 0;
      for (long k = std::max(0L, b - 10); k < b; ++k) previous += energy[size_t(k)] / 10;
      if (energy[size_t(b)] > 0.1 * loudest && energy[size_t(b)] > 8 * previous + 1)
        return double(b * long(Block)) / 44100;
    }
    return -1.0;
  };

  TSync sync;
  sync.LoadFromFile(DataDir() + "/music.snc");
  int checked = 0;
  for (int i = 0; i < SyncTableLength && sync.Tracks[1][i] != 0.0f; ++i) {
    const float event = sync.Tracks[1][i];
    if (event - TimeOffset > Seconds - 0.2f) break;
    // The first frame whose DemoTime has passed the event, by the loop's own clock.
    TFixedStepClock clock(Fps);
    TETimer timer(clock);
    timer.Start();
    int frame = 0;
    while (timer.Update() + TimeOffset <= event) {
      clock.Step();
      ++frame;
    }
    const double onset = onsetNear(double(event) - TimeOffset);
    ASSERT_GE(onset, 0) << "no accent heard near " << event;
    EXPECT_LE(std::abs(onset - double(frame) / Fps), 1.0 / Fps)
        << "event " << event << " shown at frame " << frame << ", heard at " << onset << " s";
    ++checked;
  }
  EXPECT_GE(checked, 2);
}

TEST(Capture, InterruptedDirectoryKeepsValidFramesAndSoundtrack) {
  if (!HavePosixShell()) GTEST_SKIP() << "sends signals from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  const TProcessResult run =
      InterruptCapture(dir / "cut", dir / "err.txt", "[ -e '" + (dir / "cut/000004.png") + "' ]");
  const std::string err = [&] {
    const std::vector<uint8_t> bytes = ReadBytes(dir / "err.txt");
    return std::string(bytes.begin(), bytes.end());
  }();
  EXPECT_NE(run.out.find("exit=130"), std::string::npos) << run.out << err;
  const std::vector<std::string> frames = FrameFiles(dir / "cut");
  const int kept = KeptFrames(err);
  ASSERT_GE(kept, 5) << err;
  ASSERT_EQ(frames.size(), size_t(kept));
  EXPECT_LT(kept, 900);  // far from the end of the demo
  for (const std::string& frame : frames)
    EXPECT_TRUE(PngDecodes(dir / ("cut/" + frame), 800, 600)) << frame;
  TDecodedSound wav;
  ASSERT_TRUE(ReadWav(dir / "cut/music.wav", wav));
  EXPECT_EQ(wav.Frames(), int64_t(kept) * 4410);  // exactly the frames' span at 10 fps
}

#ifdef _WIN32
// Ctrl+C in the console the capture was started from: the capture finishes as after SIGINT.
TEST(Capture, CtrlCInItsConsoleFinishesTheCapture) {
  if (!GetConsoleWindow() && !AllocConsole()) GTEST_SKIP() << "no console to press Ctrl+C in";
  TTempDir dir;
  const std::string errFile = dir / "err.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE err = CreateFileW(WideText(errFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = err;
  startup.hStdError = err;
  std::wstring line = WindowsCommandLine({ProgramPath("kivera6-invitro"), "--no-dialogs", "--data", DataDir(),
                                          "--seed", "3", "--fps", "10", "--capture", dir / "cut"});
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(CreateProcessW(WideText(ProgramPath("kivera6-invitro")).c_str(), line.data(), nullptr, nullptr,
                             TRUE, 0, nullptr, nullptr, &startup, &child));
  CloseHandle(err);
  for (int i = 0; i < 1200 && !std::filesystem::exists(dir / "cut/000004.png"); ++i) Sleep(100);
  // Ctrl+C goes to every program on the console: this one lets it pass.
  SetConsoleCtrlHandler(nullptr, TRUE);
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  const bool ended = WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(child.hProcess, 1);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  SetConsoleCtrlHandler(nullptr, FALSE);
  const std::vector<uint8_t> bytes = ReadBytes(errFile);
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_TRUE(ended) << text;
  EXPECT_EQ(code, 130u) << text;
  const int kept = KeptFrames(text);
  ASSERT_GE(kept, 5) << text;
  EXPECT_EQ(FrameFiles(dir / "cut").size(), size_t(kept));
  TDecodedSound wav;
  ASSERT_TRUE(ReadWav(dir / "cut/music.wav", wav));
  EXPECT_EQ(wav.Frames(), int64_t(kept) * 4410);
}
#endif

TEST(Capture, InterruptedMp4IsFinished) {
  if (!HavePosixShell()) GTEST_SKIP() << "sends signals from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  if (FindProgramOnPath("ffmpeg").empty() || FindProgramOnPath("ffprobe").empty())
    GTEST_SKIP() << "needs ffmpeg (scripts/install-deps.sh installs it)";
  TTempDir dir;
  const std::string errFile = dir / "err.txt";
  const TProcessResult run =
      InterruptCapture(dir / "cut.mp4", errFile, "grep -q ' [1-9][0-9]*/[0-9]* frames' '" + errFile + "'");
  const std::vector<uint8_t> bytes = ReadBytes(errFile);
  const std::string err(bytes.begin(), bytes.end());
  EXPECT_NE(run.out.find("exit=130"), std::string::npos) << run.out << err;
  const int kept = KeptFrames(err);
  ASSERT_GE(kept, 1) << err;
  const TProbe probe = Probe(dir / "cut.mp4");
  EXPECT_EQ(probe.videoFrames, kept);
  EXPECT_NEAR(probe.videoSeconds, kept / 10.0, 0.01);
  EXPECT_EQ(probe.audioCodec, "aac");
}

// A closed terminal stops a capture as Ctrl+C does; a second signal ends it at once, but
// never leaves a partial file: every file under its final name is complete. (Whether the
// second signal lands before the first one's finishing is up to the scheduler, so those
// rows check only the files.)
TEST(Capture, HangupStopsAndASecondSignalLeavesOnlyCompleteFiles) {
  if (!HavePosixShell()) GTEST_SKIP() << "sends signals from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  const bool haveFfmpeg = !FindProgramOnPath("ffmpeg").empty();
  const struct {
    const char* what;
    const char* output;  // in the row's directory
    const char* signals;
    bool single;  // one signal: stopped at the next frame, "interrupted; kept", exit 130
  } rows[] = {
      {"hangup", "cut", "kill -HUP $pid", true},
      {"interrupt and terminate", "cut", "kill -INT $pid; kill -TERM $pid", false},
      {"interrupt and hangup, mp4", "cut.mp4", "kill -INT $pid; kill -HUP $pid", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const bool mp4 = std::string(row.output).ends_with(".mp4");
    if (mp4 && !haveFfmpeg) continue;
    TTempDir dir, log;
    const std::string errFile = log / "err.txt";
    const TProcessResult run = InterruptCapture(
        dir / row.output, errFile, "grep -q ' [1-9][0-9]*/[0-9]* frames' '" + errFile + "'",
        row.signals);
    const std::vector<uint8_t> bytes = ReadBytes(errFile);
    const std::string err(bytes.begin(), bytes.end());
    if (row.single) {
      EXPECT_NE(run.out.find("exit=130"), std::string::npos) << run.out << err;
      EXPECT_GE(KeptFrames(err), 1) << err;
    }
    // No temporary file anywhere; frames that are there decode.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name[0], '.') << name;
      if (name.ends_with(".png")) {
        EXPECT_TRUE(PngDecodes(entry.path().string(), 800, 600)) << name;
      }
    }
    if (mp4 && std::filesystem::exists(dir / row.output)) {
      EXPECT_GE(KeptFrames(err), 1) << err;  // only a finished video has the name
      EXPECT_EQ(Probe(dir / row.output).videoFrames, KeptFrames(err));
    }
  }
}
