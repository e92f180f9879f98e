// The demo end to end: the real program on small data directories made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/WallClock.h"
#include "engine/DemoTitle.h"
#include "runtime/DemoScenes.h"
#include "runtime/PartyScreen.h"
#include "tests/TestSupport.h"
#include "tests/ToneFixture.h"
#include "time/SyncWriter.h"

namespace {
// Eight parts of partSeconds each, and optionally a tone as the music.
void MakeDataDir(const std::string& dir, float partSeconds, double musicSeconds) {
  std::filesystem::create_directories(dir);
  TSyncTables tables;
  for (int part = 0; part < 8; ++part) tables.Parts.push_back(partSeconds * float(part + 1));
  WriteBytes(dir + "/music.snc", EncodeSync(tables));
  AddGeneratedModels(dir);
  if (musicSeconds > 0) {
    ASSERT_TRUE(WriteToneMp3(dir + "/music.mp3", musicSeconds));
  }
}

TProcessResult RunDemo(const std::vector<std::string>& args,
                       const std::vector<std::string>& env = {}, double timeout = 60) {
  std::vector<std::string> all = {"--no-dialogs"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(ProgramPath("kivera6-invitro"), all, env, timeout);
}

int FramesDrawn(const TProcessResult& run) {
  const size_t at = run.out.find("frames: ");
  return at == std::string::npos ? -1 : std::atoi(run.out.c_str() + at + 8);
}

// Runs a shell script with DEMO set to the program (for runs that need a second actor).
TProcessResult RunScript(const std::string& script, double timeout = 60) {
  return RunProgram("/bin/sh", {"-c", script}, {"DEMO=" + ProgramPath("kivera6-invitro")},
                    timeout);
}

// True when any pixel of the RGB image in [left, right) x [top, bottom) (top-left origin)
// is not black.
bool AnyLitIn(const TImage& image, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      for (int c = 0; c < 3; ++c)
        if (image.Pixels[(size_t(y) * size_t(image.Width) + size_t(x)) * 3 + size_t(c)] != 0)
          return true;
  return false;
}
}  // namespace

TEST(DemoRun, EndsByItselfAfterPartSeven) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 3.0);
  const TProcessResult run = RunDemo({"--data", dir / "data", "--print-frames"});
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // The loop follows the clock: part 7 ends at DemoTime 2.0, which starts at 0.1.
  EXPECT_GE(run.seconds, 1.9) << run.out << run.err;
  EXPECT_GT(FramesDrawn(run), 1) << run.out << run.err;
}

TEST(DemoRun, EscapeHeldFromTheStartDrawsExactlyOneFrame) {
  TTempDir dir;
  MakeDataDir(dir / "data", 30.0f, 0);
  const TProcessResult run =
      RunDemo({"--data", dir / "data", "--print-frames", "--test-hold-escape"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FramesDrawn(run), 1);
}

TEST(DemoRun, MissingSyncFileIsReportedAndEndsTheProgram) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  std::filesystem::remove(dir / "data/music.snc");
  const TProcessResult run = RunDemo({"--data", dir / "data"});
  EXPECT_FALSE(run.timedOut);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.err.find("Error: Cannot open file music.snc"), std::string::npos) << run.err;
}

TEST(DemoRun, MissingMusicRunsSilentOnTheClock) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  const TProcessResult run = RunDemo({"--data", dir / "data", "--print-frames"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_GE(run.seconds, 1.9) << run.out << run.err;
  EXPECT_GT(FramesDrawn(run), 1) << run.out << run.err;
}

TEST(DemoRun, MusicReallyPlays) {
  // The disk driver records the mixed output as raw 16-bit stereo, at real-time pace.
  for (const bool withMusic : {true, false}) {
    TTempDir dir;
    MakeDataDir(dir / "data", 0.25f, withMusic ? 3.0 : 0);
    const TProcessResult run =
        RunDemo({"--data", dir / "data"},
                {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (dir / "out.raw")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<uint8_t> raw = ReadBytes(dir / "out.raw");
    const size_t samples = raw.size() / 2;
    EXPECT_GT(samples, size_t(44100));  // more than half a second of stereo output
    int peak = 0;
    for (size_t i = 0; i < samples; ++i) {
      const auto value = int16_t(uint16_t(raw[2 * i]) | uint16_t(raw[2 * i + 1]) << 8);
      peak = std::max(peak, std::abs(int(value)));
    }
    // The tone is at about half scale; without music.mp3 the output stays silent.
    if (withMusic)
      EXPECT_GT(peak, 8000);
    else
      EXPECT_EQ(peak, 0);
  }
}

TEST(DemoRun, WindowCreationFailureEndsWithExitCodeOne) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  const TProcessResult run = RunDemo({"--data", dir / "data"}, {"SDL_VIDEODRIVER=dummy"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Error: Unable to create window!"), std::string::npos) << run.err;
}

TEST(DemoRun, CommandLine) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* stdoutHas;
    const char* stderrHas;
  } cases[] = {
      {{"--help"}, 0, "--screenshot T OUT.png", ""},
      {{"--frobnicate"}, 2, "", "unknown option --frobnicate\nRun kivera6-invitro --help for the options.\n"},
      {{"--"}, 2, "", "unknown option --\nRun kivera6-invitro --help"},
      {{"--encoder-preset", "quick"}, 2, "", "bad value for --encoder-preset (the presets: ultrafast superfast"},
      {{"--at", "25:00"}, 2, "", "bad value for --at"},
      {{"--at", "20:00", "--screenshot", "1", "x.png"}, 2, "", "--at is for live runs"},
      {{"--display", "1", "--capture", "x"}, 2, "", "--display is for live runs"},
      {{"--data"}, 2, "", "--data needs DIR"},
      {{"--screenshot", "1.5"}, 2, "", "--screenshot needs T OUT.png"},
      {{"--screenshot", "soon", "x.png"}, 2, "", "bad value for --screenshot"},
      {{"--seed", "-4"}, 2, "", "bad value for --seed"},
  };
  for (const auto& c : cases) {
    const TProcessResult run = RunDemo(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
    EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << c.args[0] << ": " << run.out;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << c.args[0] << ": " << run.err;
  }
}

TEST(DemoRun, ScreenshotStepsExactlySixtyFramesASecond) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.5f, 0);
  // Frame n (from 0) has DemoTime 0.1 + n/60: 1.35 s is reached by frame 75, the 76th.
  const TProcessResult run =
      RunDemo({"--data", dir / "data", "--print-frames", "--screenshot", "1.35", dir / "a.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(FramesDrawn(run), 76);
  const TImage picture = ReadPng(dir / "a.png");
  EXPECT_EQ(picture.Width, 800);
  EXPECT_EQ(picture.Height, 600);

  const TProcessResult late = RunDemo({"--data", dir / "data", "--screenshot", "9", dir / "b.png"});
  EXPECT_EQ(late.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "b.png"));
}

TEST(DemoRun, FpsCounterOnlyForExactFirstArgument) {
  TTempDir dir;
  // Every part has ended before the first frame (0.1 s): that frame draws no scene, only
  // the cleared picture and the counter.
  MakeDataDir(dir / "data", 0.01f, 0);
  const struct {
    std::vector<std::string> args;
    bool counter;
  } cases[] = {
      {{"-fps"}, true},
      {{"--window", "-fps"}, true},  // "--" options do not count as the first argument
      {{"-FPS"}, false},
      {{"-fps2"}, false},
      {{"x", "-fps"}, false},
      {{}, false},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string shot = dir / ("shot" + std::to_string(index++) + ".png");
    std::vector<std::string> args = c.args;
    for (const char* arg : {"--data", "", "--screenshot", "0.1", ""}) args.push_back(arg);
    args[args.size() - 4] = dir / "data";
    args.back() = shot;
    const TProcessResult run = RunDemo(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TImage picture = ReadPng(shot);
    ASSERT_EQ(picture.Width, 800);
    // "10 FPS" on the first frame, its baseline 100 pixels down from the top.
    EXPECT_EQ(AnyLitIn(picture, 90, 80, 200, 110), c.counter) << index;
    EXPECT_FALSE(AnyLitIn(picture, 300, 200, 800, 600)) << index;  // no scene: black
  }
}

// The program copied to DIR/bin, started from DIR/elsewhere without --data: it finds data
// beside it, or where an installation under DIR keeps it, or says where it looked.
TEST(DemoRun, DataBesideTheProgramOrWhereItIsInstalled) {
  const struct {
    const char* dataDir;  // under the temporary directory; empty: none at all
    int exitCode;
  } cases[] = {
      {"bin/data", 0},
      {"share/kivera6-invitro/data", 0},
      {"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataDir);
    TTempDir dir;
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::copy_file(ProgramPath("kivera6-invitro"), dir / "bin/kivera6-invitro");
    if (*c.dataDir) MakeDataDir(dir / c.dataDir, 0.1f, 0);
    // Offline, so that it needs no display.
    const TProcessResult run =
        RunProgram(dir / "bin/kivera6-invitro", {"--no-dialogs", "--screenshot", "0.15", "a.png"},
                   {}, 60, dir / "elsewhere");
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(std::filesystem::exists(dir / "elsewhere/a.png"), c.exitCode == 0);
    const std::string looked = "kivera6-invitro: no data directory found (looked in data, " +
                               (dir / "bin/data") + ", " + (dir / "share/kivera6-invitro/data") +
                               "); give --data DIR\n";
    EXPECT_EQ(HasText(run.err, looked), c.exitCode != 0) << run.err;
  }
  TTempDir dir;
  const TProcessResult missing = RunDemo({"--data", dir / "nowhere", "--screenshot", "1", dir / "a.png"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(HasText(missing.err, "kivera6-invitro: --data " + (dir / "nowhere") + ": No such file or directory"))
      << missing.err;
}

// Plain words are ignored as always, each named on stderr; only a first "-fps" is an option.
TEST(DemoRun, WordsThatAreNotOptionsAreNamed) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.1f, 0);
  const struct {
    std::vector<std::string> words;
    std::string stderrHas;  // empty: nothing about words
  } cases[] = {
      {{"-fps"}, ""},
      {{"-window"}, "ignoring \"-window\" (not an option; --help lists them)"},
      {{"-fps", "fps"}, "ignoring \"fps\" (not an option; --help lists them)"},
      {{"x", "-fps"}, "ignoring \"-fps\" (-fps counts only as the first argument)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.words;
    for (const std::string& more : {std::string("--data"), dir / "data", std::string("--screenshot"),
                                    std::string("0.1"), dir / "a.png"})
      args.push_back(more);
    const TProcessResult run = RunDemo(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (c.stderrHas.empty())
      EXPECT_EQ(run.err.find("ignoring"), std::string::npos) << run.err;
    else
      EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
  }
}

// Without any display SDL would fall back to its offscreen driver and play to nobody: a live
// run says so and stops; offline runs and an offscreen driver asked for by name go on.
TEST(DemoRun, LiveRunWithoutADisplayStops) {
  if (!HavePosixShell()) GTEST_SKIP() << "unsets DISPLAY with /usr/bin/env: an X display is a Linux notion";
  TTempDir dir;
  MakeDataDir(dir / "data", 0.1f, 0);
  const struct {
    std::vector<std::string> args;
    const char* driver;  // SDL_VIDEODRIVER, or empty for unset
    int exitCode;
    const char* reason;  // the one line that explains an exit code of 1
  } cases[] = {
      {{"--print-frames"}, "", 1, "no display to show the demo on"},
      {{"--screenshot", "0.1", dir / "a.png"}, "", 0, ""},
      {{"--print-frames"}, "offscreen", 0, ""},
      // A driver asked for by name that cannot start: said so, and no misleading window lines.
      {{"--print-frames"}, "wayland", 1, "no video driver could start"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "SDL_VIDEODRIVER"};
    if (*c.driver) args.push_back(std::string("SDL_VIDEODRIVER=") + c.driver);
    for (const std::string& arg : {ProgramPath("kivera6-invitro"), std::string("--no-dialogs"),
                                   std::string("--data"), dir / "data"})
      args.push_back(arg);
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TProcessResult run = RunProgram("/usr/bin/env", args, {"SDL_AUDIODRIVER=dummy"}, 60);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.driver << ": " << run.err;
    if (c.exitCode == 1) {
      EXPECT_TRUE(HasText(run.err, c.reason)) << run.err;
      EXPECT_FALSE(HasText(run.err, "Unable to")) << run.err;
      EXPECT_TRUE(HasText(run.err, "xvfb-run")) << run.err;
    } else {
      EXPECT_FALSE(HasText(run.err, "no display")) << run.err;
    }
  }
}

// A root shell or an ssh session often has no XDG_RUNTIME_DIR, where libwayland would say
// "error: XDG_RUNTIME_DIR is invalid or not set" while SDL looks for a display: an offline
// run that goes well prints nothing, with an X display and without any.
TEST(DemoRun, OfflineRunWithoutARuntimeDirectoryPrintsNothing) {
  if (!HavePosixShell()) GTEST_SKIP() << "unsets variables with /usr/bin/env: XDG_RUNTIME_DIR is a Linux notion";
  const std::string data = SourceDir() + "/data";
  ASSERT_TRUE(std::filesystem::exists(data + "/music.snc")) << "generate data/ first (build the demo)";
  TTempDir dir;
  const struct {
    const char* what;
    std::vector<std::string> unset;
  } cases[] = {
      {"no display at all", {"XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}},
      {"the display as it is", {"XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    for (const std::string& name : c.unset) args.insert(args.end(), {"-u", name});
    args.insert(args.end(), {ProgramPath("kivera6-invitro"), "--data", data, "--screenshot", "17", dir / "a.png"});
    const TProcessResult run = RunProgram("/usr/bin/env", args, {}, 60);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

TEST(DemoRun, WindowTitleAndEscapeFromTheKeyboard) {
  if (!HavePosixShell()) GTEST_SKIP() << "types at the window with xdotool from /bin/sh";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir dir;
  MakeDataDir(dir / "data", 30.0f, 0);
  // Other tests' demos may be open on the same display: find this one by its process id
  // (--all: xdotool otherwise matches any one of the conditions).
  // A watchdog kills it after 40 s whatever happens, so a lost key cannot leave it behind.
  const TProcessResult run = RunScript(
      "\"$DEMO\" --no-dialogs --window --print-frames --data '" + (dir / "data") +
          "' & pid=$!\n"
      "(sleep 40; kill -9 $pid) >/dev/null 2>&1 & watchdog=$!\n"
      "win=$(xdotool search --sync --all --onlyvisible --pid $pid --name '^Kivera6 Invitro$' | "
      "head -n1)\n"
      "echo \"title: $(xdotool getwindowname $win)\"\n"
      // Stop as soon as it has exited: a zombie still passes kill -0, and its window id
      // may by then name another program's window on the same display.
      "for attempt in 1 2 3 4 5 6 7 8 9 10; do\n"
      "  case \"$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null)\" in ''|Z) break;; esac\n"
      "  xdotool windowfocus $win keydown Escape sleep 0.3 keyup Escape sleep 0.5\n"
      "done\n"
      "wait $pid; echo \"exit: $?\"; kill $watchdog 2>/dev/null\n",
      60);
  EXPECT_FALSE(run.timedOut);
  EXPECT_NE(run.out.find("title: Kivera6 Invitro\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("exit: 0"), std::string::npos) << run.out << run.err;
  EXPECT_LT(run.seconds, 30.0);  // long before the track's end at 240 s
  EXPECT_GT(FramesDrawn(run), 0);
}

TEST(DemoRun, QuitRequestEndsTheLoopCleanly) {
  if (!HavePosixShell()) GTEST_SKIP() << "closes the window with xdotool from /bin/sh";
  TTempDir dir;
  MakeDataDir(dir / "data", 30.0f, 0);
  // SDL turns SIGTERM into a quit request, as closing the window does.
  const TProcessResult run = RunScript(
      "timeout -s KILL 40 \"$DEMO\" --no-dialogs --window --print-frames --data '" +
          (dir / "data") + "' & pid=$!\n"
      "sleep 2; kill -TERM $pid; wait $pid; echo \"exit: $?\"\n",
      60);
  EXPECT_FALSE(run.timedOut);
  EXPECT_NE(run.out.find("exit: 0"), std::string::npos) << run.out << run.err;
  EXPECT_GT(FramesDrawn(run), 0);
}

TEST(DemoRun, NonInteractiveRunsNeverWaitOnAMessageBox) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  std::filesystem::remove(dir / "data/music.snc");
  // Without --no-dialogs: an offline mode, or SDL's offscreen driver, must still only write
  // to stderr. A box under Xvfb would wait for a click until the timeout.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
  } cases[] = {
      {{"--screenshot", "1", dir / "x.png"}, {}},
      {{}, {"SDL_VIDEODRIVER=offscreen"}},
  };
  for (const auto& c : cases) {
    if (!c.env.empty() && !OffscreenDriverDraws()) continue;  // no GL there: ends before the sync track
    std::vector<std::string> args = {"--data", dir / "data"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TProcessResult run = RunProgram(ProgramPath("kivera6-invitro"), args, c.env, 20);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Error: Cannot open file music.snc"), std::string::npos) << run.err;
  }
}

// Offline runs are hidden and nobody types at them: an Escape reaching the window (here
// queued before the first frame) does not cut them short.
TEST(DemoRun, OfflineRunsIgnoreTheKeyboard) {
  TTempDir dir;
  MakeDataDir(dir / "data", 1.0f, 0);
  const TProcessResult run = RunDemo({"--data", dir / "data", "--test-hold-escape", "--print-frames",
                                      "--screenshot", "0.5", dir / "a.png"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GT(FramesDrawn(run), 1);  // an Escape that counted would stop it after one
  EXPECT_TRUE(std::filesystem::exists(dir / "a.png"));
}

// Ctrl+C or SIGTERM during --screenshot: said so, exit 130, as --capture does.
TEST(DemoRun, InterruptedScreenshotRunSaysSo) {
  if (!HavePosixShell()) GTEST_SKIP() << "sends signals from /bin/sh";
  TTempDir dir;
  MakeDataDir(dir / "data", 100.0f, 0);
  for (const char* signalName : {"INT", "TERM"}) {
    const TProcessResult run = RunScript(
        "\"$DEMO\" --no-dialogs --data '" + (dir / "data") + "' --screenshot 700 '" +
            (dir / "a.png") + "' & pid=$!\n"
            "sleep 2; kill -" + signalName + " $pid; wait $pid; echo \"exit=$?\"\n",
        60);
    EXPECT_NE(run.out.find("exit=130"), std::string::npos) << signalName << ": " << run.out << run.err;
    EXPECT_NE(run.err.find("kivera6-invitro: interrupted"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("the demo ends earlier"), std::string::npos) << run.err;
  }
}

// cmake --install into a fresh prefix, then the installed program started from "/": it finds
// its data under PREFIX/share and draws the credits; the desktop entry, icon and notices are
// there. Offscreen, so it needs no display.
TEST(DemoRun, InstalledProgramFindsItsDataFromAnyDirectory) {
  if (!HavePosixShell()) GTEST_SKIP() << "installs the Linux tree with the host's cmake; Windows ships a zip";
  if (!std::filesystem::exists(SourceDir() + "/tools/datagen")) GTEST_SKIP() << "no data generator here";
  ASSERT_TRUE(std::filesystem::exists(SourceDir() + "/data/music.snc")) << "generate data/ first (build the demo)";
  TTempDir dir;
  const std::string prefix = dir / "prefix";
  const TProcessResult install =
      RunProgram(KIVERA_CMAKE_COMMAND, {"--install", BuildDir(), "--prefix", prefix}, {}, 120);
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  for (const char* file : {"bin/kivera-tool", "share/applications/kivera6-invitro.desktop",
                           "share/icons/hicolor/256x256/apps/kivera6-invitro.png",
                           "share/doc/kivera6-invitro/LICENSE",
                           "share/doc/kivera6-invitro/THIRD-PARTY-NOTICES.md",
                           "share/kivera6-invitro/data/music.snc"})
    EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file)) << file;
  EXPECT_FALSE(std::filesystem::exists(prefix + "/share/kivera6-invitro/data/.generated"));
  EXPECT_EQ(ReadBytes(prefix + "/share/applications/kivera6-invitro.desktop"),
            ReadBytes(SourceDir() + "/packaging/kivera6-invitro.desktop"))
      << "the demo's own data keeps the entry as it is";

  const TProcessResult run = RunProgram(
      prefix + "/bin/kivera6-invitro", {"--no-dialogs", "--seed", "1", "--screenshot", "3", dir / "a.png"},
      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 300, "/");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const TImage picture = ReadPng(dir / "a.png");
  ASSERT_EQ(picture.Width, 800);
  EXPECT_TRUE(AnyLitIn(picture, 190, 50, 610, 110)) << "the title of the credits";
}

namespace {
std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

const std::vector<std::string> LiveEnv = {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"};
}  // namespace

TEST(PartyScreen, MessageBoxesOnlyWhereAPersonIsAtTheDesk) {
  const struct {
    bool noDialogs, offline, loop, wanted;
  } cases[] = {
      {false, false, false, true},  {true, false, false, false}, {false, true, false, false},
      {false, false, true, false},  {false, true, true, false},  {true, false, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageBoxesWanted(c.noDialogs, c.offline, c.loop), c.wanted)
        << c.noDialogs << c.offline << c.loop;
}

TEST(PartyScreen, ClockTimes) {
  const struct {
    const char* text;
    bool valid;
    int hour, minute, second;
  } cases[] = {
      {"00:00", true, 0, 0, 0},      {"23:59:59", true, 23, 59, 59}, {"09:30", true, 9, 30, 0},
      {"24:00", false, 0, 0, 0},     {"12:60", false, 0, 0, 0},      {"12:00:60", false, 0, 0, 0},
      {"9:30", false, 0, 0, 0},      {"12:30:", false, 0, 0, 0},     {"12.30", false, 0, 0, 0},
      {"", false, 0, 0, 0},          {"12:30:00:00", false, 0, 0, 0}, {"-1:30", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TClockTime time;
    EXPECT_EQ(ParseClockTime(c.text, time), c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(time.Hour, c.hour) << c.text;
    EXPECT_EQ(time.Minute, c.minute) << c.text;
    EXPECT_EQ(time.Second, c.second) << c.text;
  }
  // The next such time is always ahead, and never more than a day (and an hour's daylight
  // saving change) away.
  for (const TClockTime t : {TClockTime{0, 0, 0}, TClockTime{12, 0, 0}, TClockTime{23, 59, 59}}) {
    const double seconds = SecondsUntilLocalTime(t.Hour, t.Minute, t.Second);
    EXPECT_GT(seconds, 0);
    EXPECT_LE(seconds, 86400 + 3600);
  }
}

// An unattended party screen: --log appends every stderr line with the time (every picture
// is missing here, each one a message), and each loop's start.
TEST(PartyScreen, LoopLogsEveryLineWithItsTime) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  const std::string log = dir / "night.log";
  WriteText(log, "the night before\n");
  const TProcessResult run =
      RunProgram(ProgramPath("kivera6-invitro"),
                 {"--data", dir / "data", "--loop", "--window", "--log", log, "--test-keys", "5:escape"},
                 LiveEnv, 60);
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasText(run.err, "BMP Unit: Couldn't load JPG - ")) << run.err;

  const std::vector<std::string> logged = LinesOf(ReadText(log));
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0], "the night before");
  const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$)");
  std::vector<std::string> texts;
  for (size_t i = 1; i < logged.size(); ++i) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(logged[i], match, stamped)) << logged[i];
    texts.push_back(match[1]);
  }
  // The terminal still gets every line, and the log has each of them.
  for (const std::string& line : LinesOf(run.err))
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line;
  const std::regex restart(R"(kivera6-invitro: loop 2 starts after \d+ frames, resident memory [1-9]\d* kB)");
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [&](const std::string& text) { return std::regex_match(text, restart); }))
      << ReadText(log);
}

// --at: a black, silent wait until the minute, then the demo; Escape calls the show off.
TEST(PartyScreen, StartsAtTheClockTimeAndEscapeEndsTheWait) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  // Three seconds ahead, to the second: the wait is more than two.
  const std::time_t soon = std::time(nullptr) + 3;
  char at[16];
  std::strftime(at, sizeof at, "%H:%M:%S", std::localtime(&soon));
  const TProcessResult run = RunDemo({"--data", dir / "data", "--window", "--at", at, "--print-frames"}, LiveEnv);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HasText(run.err, std::string("kivera6-invitro: waiting until ") + at)) << run.err;
  EXPECT_GE(run.seconds, 2.0);
  EXPECT_GT(FramesDrawn(run), 10);  // then the whole 2 s demo played

  const TProcessResult called = RunDemo(
      {"--data", dir / "data", "--window", "--at", at, "--test-hold-escape", "--print-frames"}, LiveEnv);
  EXPECT_EQ(called.exitCode, 0) << called.err;
  EXPECT_EQ(FramesDrawn(called), 0);
}

// Which monitor and which speakers: a name that is not there is an error listing those
// that are; the list itself goes to stdout.
TEST(PartyScreen, DisplayAndAudioDeviceChoices) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TTempDir dir;
  MakeDataDir(dir / "data", 0.25f, 0);
  const TProcessResult list = RunDemo({"--list-audio-devices"}, {"SDL_AUDIODRIVER=dummy"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> devices = LinesOf(list.out);
  ASSERT_FALSE(devices.empty()) << "the dummy driver names its one output";

  const TProcessResult wrongDevice =
      RunDemo({"--data", dir / "data", "--audio-device", "Party HDMI 7", "--window"}, LiveEnv);
  EXPECT_EQ(wrongDevice.exitCode, 2);
  EXPECT_TRUE(HasText(wrongDevice.err, "no audio device \"Party HDMI 7\"; the devices are:"));
  EXPECT_TRUE(HasText(wrongDevice.err, "  " + devices[0])) << wrongDevice.err;

  const TProcessResult wrongDisplay =
      RunDemo({"--data", dir / "data", "--display", "7", "--test-hold-escape"}, LiveEnv);
  EXPECT_EQ(wrongDisplay.exitCode, 2);
  EXPECT_TRUE(HasText(wrongDisplay.err, "kivera6-invitro: no display 7; the displays are:"));
  EXPECT_TRUE(HasText(wrongDisplay.err, "  0: ")) << wrongDisplay.err;

  const TProcessResult chosen =
      RunDemo({"--data", dir / "data", "--display", "0", "--audio-device", devices[0],
               "--test-hold-escape", "--print-frames"},
              LiveEnv);
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_EQ(FramesDrawn(chosen), 1);
}

// A wrong or half-copied data directory is named with what it lacks, in one line before
// the messages of the files that cannot be loaded.
TEST(DemoRun, AnIncompleteDataDirectoryIsNamedFirst) {
  TTempDir dir;
  MakeDataDir(dir / "data", 0.1f, 0);  // the track and the models only
  const TProcessResult partial = RunDemo({"--data", dir / "data", "--screenshot", "0.1", dir / "a.png"},
                                         {"SDL_VIDEODRIVER=offscreen"}, 120);
  EXPECT_EQ(partial.exitCode, OffscreenDriverDraws() ? 0 : 1) << partial.err;
  const size_t named = partial.err.find("kivera6-invitro: the data directory ");
  ASSERT_NE(named, std::string::npos) << partial.err;
  EXPECT_TRUE(HasText(partial.err, "lacks 19 of its 24 files: black.jpg, born.jpg, cen.jpg, flush.jpg"))
      << partial.err;
  EXPECT_LT(named, partial.err.find("Couldn't load")) << partial.err;

  const TProcessResult empty = RunDemo({"--data", dir.Path(), "--screenshot", "0.1", dir / "b.png"},
                                       {"SDL_VIDEODRIVER=offscreen"}, 120);
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_TRUE(HasText(empty.err, "holds none of the demo's 24 data files; give --data DIR")) << empty.err;
}

// The list start-up checks is the set of files the generator makes.
TEST(DemoRun, DataFileListIsWhatTheGeneratorMakes) {
  std::vector<std::string> made;
  const std::string data = BuildDir() + "/data";
  if (!std::filesystem::is_directory(data)) GTEST_SKIP() << "no generated data in " << data;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
    if (entry.is_regular_file() && entry.path().filename() != ".generated")
      made.push_back(std::filesystem::relative(entry.path(), data).generic_string());
  std::sort(made.begin(), made.end());
  // The title is the one file a data set may lack.
  std::vector<std::string> listed(DemoDataFiles, DemoDataFiles + DemoDataFileCount);
  listed.push_back(DemoTitleFile);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, made);
  std::string title, problem;
  EXPECT_TRUE(ParseDemoTitle(ReadBytes(data + "/" + DemoTitleFile), title, problem)) << problem;
  EXPECT_EQ(title, "Kivera6 Invitro") << "the default data keeps the demo's title";
}
