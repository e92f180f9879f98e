// CommandLine: the program's options, one table from which both the parser and the usage
// text are made.
//
// ParseCommandLine reads argv into TDemoOptions by the table: an unknown option, a missing
// or malformed value and options that exclude each other give exit code 2 after one line on
// stderr and a pointer to --help. Words that are not options are ignored, each named on stderr;
// "-fps" counts only as the first argument. The window's options (--window, --no-vsync,
// --resolution) go straight to the window module, --seed to the random generator. The test
// aids (options for the tests, not for people) are a table of their own, listed apart in
// the usage text.
// Does not: check that files can be written or read (start-up does).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Lumo2.h"
#include "runtime/PartyScreen.h"
#include "runtime/VideoCapture.h"

constexpr uint8_t EscapeScanCode = 1;

// --test-keys "T:KEY,...": each KEY is pressed T seconds of the clock after the first frame
// (seeks and pauses do not move that clock) and let go on the next frame.
struct TTestKey {
  float at = 0;
  uint8_t code = 0;
  bool shift = false;
};


// --screenshot T OUT.png.
struct TScreenshot {
  float time = 0;
  std::string path;    // absolute
  float jumpFrom = -1;  // test aid: >= 0: reached by a live jump from the frame at this time
};

// What the command line asked for.
struct TDemoOptions {
  TWindowOptions window;     // --window, --no-vsync, --resolution
  bool showFps = false;
  bool help = false;
  bool noDialogs = false;
  bool printFrames = false;  // test aid: "frames: N" on stdout at exit
  bool holdEscape = false;   // test aid: an Escape key-down queued before the first frame
  std::vector<TTestKey> testKeys;  // test aid: keys pressed at set moments
  std::string dataDir;       // empty: "data" here, else "data" next to the executable
  bool screenshot = false;   // offline: fixed 60 Hz steps, hidden, silent
  // Each at the first frame with DemoTime >= its time, in time order; the file made absolute.
  std::vector<TScreenshot> screenshots;
  float jumpFrom = -1;        // test aid: the jump source of the --screenshot options after it
  bool testJumps = false;
  std::string captureOutput;  // offline capture when not empty; absolute
  int32_t captureFps = 60;
  std::string encoderPreset = DefaultEncoderPreset;
  bool encoderPresetGiven = false;
  bool captureFpsGiven = false;
  float captureSeconds = 0;   // 0: the whole demo
  int64_t firstFrame = 0;     // --frames A:B: frames A to B of the capture; B -1: to the end
  int64_t lastFrame = -1;
  bool framesGiven = false;
  float startTime = 0;        // --start T: a live run from DemoTime T
  bool startGiven = false;
  bool dev = false;           // --dev: keys to pause and seek, time shown, sync reloaded
  bool loop = false;          // --loop: from the start again after part 7
  bool noSeek = false;        // test aid: --screenshot draws every frame from the start
  std::string audioDevice;    // --audio-device: "" for the default output
  bool listAudioDevices = false;
  bool displayGiven = false;
  bool startAtGiven = false;  // --at: wait for a local time of day first
  TClockTime startAt;
  std::string logFile;        // --log: stderr also appended there, with times
};

// 0 when parsed, else the exit code (2: bad command line).
int ParseCommandLine(int argc, char** argv, TDemoOptions& options);
// "Usage: ...", then one line per option, then the test aids.
void PrintUsage(std::FILE* out);
