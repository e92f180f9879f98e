#include "runtime/Kivera_Invitro.h"

#include "platform/GLDraw.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/LMO2_2D.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/LMIKeyboard.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "runtime/DemoScenes.h"
#include "runtime/FrameCapture.h"
#include "runtime/LumoBASS.h"
#include "time/Random.h"
#include "time/Sync.h"
#include "runtime/VideoCapture.h"

TGLWindow MainWindow;
TETimer* DemoTimer = nullptr;
float AverageFps = 0;
bool ShowFps = false;

namespace {
constexpr uint8_t EscapeScanCode = 1;

constexpr int32_t EndPart = SyncPartCount;  // the loop stops once the track has passed part 7
// A live seek replays the last frames before its target with their GL calls too, so the
// state one frame leaves for the next (the Metafield floor's normal) is in place.
constexpr int64_t LiveFramesReplayedWithGL = 2;

// What the frame steps keep between frames.
struct TProgramState {
  int32_t frameCounter = 0;    // frames begun
  bool quitRequested = false;  // the window asked to close
  bool offline = false;        // --screenshot or --capture: keys and close requests do not count
  TFixedStepClock* fixedClock = nullptr;  // offline: what DemoTimer reads
  float timeShift = 0;         // live: seconds added to the timer after a seek or a pause
  int32_t music = -1;          // sample slot of "music.mp3"; -1 offline or silent
  bool paused = false;
  bool showTime = false;       // time and part in the top-left corner
  bool staleLoopReported = false;
  // --loop: what start-up leaves in the GL context beyond what a new window's context is set
  // up with (RenewGLContext): the clear colour, and the texture the last loading step bound.
  GLint startTexture = 0;
};
TProgramState program;

uint64_t FixedRate() { return program.fixedClock ? program.fixedClock->PerformanceFrequency() : 60; }

// --test-keys "T:KEY,...": each KEY is pressed T seconds of the clock after the first frame
// (seeks and pauses do not move that clock) and let go on the next frame.
struct TTestKey {
  float at = 0;
  uint8_t code = 0;
  bool shift = false;
};

// Where --test-keys is: the next key, the one held since the last frame, and the clock.
struct TTestKeyPlayer {
  size_t next = 0;
  bool holding = false;
  TTestKey held;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// What the command line asked for.
struct TDemoOptions {
  bool showFps = false;
  bool help = false;
  bool noDialogs = false;
  bool printFrames = false;  // test aid: "frames: N" on stdout at exit
  bool holdEscape = false;   // test aid: an Escape key-down queued before the first frame
  std::vector<TTestKey> testKeys;  // test aid: keys pressed at set moments
  std::string dataDir;       // empty: "data" here, else "data" next to the executable
  bool screenshot = false;   // offline: fixed 60 Hz steps, hidden, silent
  // Each at the first frame with DemoTime >= its time, in time order; the file made absolute.
  std::vector<std::pair<float, std::string>> screenshots;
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
};

struct TOptionRule {
  const char* name;
  int valueCount;
  const char* valueNames;
  const char* help;
  // False when a value is malformed.
  bool (*apply)(TDemoOptions& options, char** values);
};

bool ParseFloat(const char* text, float& value) {
  char* end = nullptr;
  value = std::strtof(text, &end);
  return end != text && *end == '\0' && std::isfinite(value);
}

bool ParseCount(const char* text, int32_t low, int32_t high, int32_t& count) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  count = int32_t(value);
  return true;
}

// "WxH" in decimal digits, or "native"; false (after one line on stderr when only the size
// is wrong) unless the size lies within the window module's limits.
bool ParseResolution(const char* text) {
  if (std::strcmp(text, "native") == 0) {
    WindowOptions.NativeOutput = true;
    WindowOptions.OutputWidth = WindowOptions.OutputHeight = 0;
    return true;
  }
  const char* cross = std::strchr(text, 'x');
  if (!cross || cross == text || cross[1] == '\0' ||
      std::strspn(text, "0123456789") != size_t(cross - text) ||
      std::strspn(cross + 1, "0123456789") != std::strlen(cross + 1))
    return false;
  const std::string widthText(text, cross);
  int32_t width = 0, height = 0;
  // Digits only, so anything too long for a long is simply too large.
  const bool inRange = widthText.size() <= 9 && std::strlen(cross + 1) <= 9 &&
                       ParseCount(widthText.c_str(), MinOutputWidth, MaxOutputWidth, width) &&
                       ParseCount(cross + 1, MinOutputHeight, MaxOutputHeight, height);
  if (!inRange) {
    std::fprintf(stderr, "kivera6-invitro: --resolution takes %dx%d to %dx%d\n", MinOutputWidth,
                 MinOutputHeight, MaxOutputWidth, MaxOutputHeight);
    return false;
  }
  WindowOptions.NativeOutput = false;
  WindowOptions.OutputWidth = width;
  WindowOptions.OutputHeight = height;
  return true;
}

// The path made absolute (start-up changes into the data directory); false for "" or a
// path the system cannot resolve.
bool AbsolutePath(const char* text, std::string& path) {
  std::error_code error;
  if (text[0] == '\0') return false;
  path = PathText(std::filesystem::absolute(Utf8Path(text), error).lexically_normal());
  return !error;
}

bool EndsWithPng(const std::string& name) {
  if (name.size() < 5 || name.back() == '/') return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

bool ParseSeed(const char* text, uint32_t& seed) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) return false;
  seed = uint32_t(value);
  return true;
}

void PressTestKeys(const std::vector<TTestKey>& keys, TTestKeyPlayer& player) {
  constexpr uint8_t LeftShift = 0x2A;
  if (player.holding) {
    PushKeyEvent(player.held.code, false);
    if (player.held.shift) PushKeyEvent(LeftShift, false);
    player.holding = false;
    return;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - player.start).count();
  if (player.next >= keys.size() || seconds < keys[player.next].at) return;
  player.held = keys[player.next++];
  if (player.held.shift) PushKeyEvent(LeftShift, true);
  PushKeyEvent(player.held.code, true);
  player.holding = true;
}

bool ParseTestKeys(const char* text, std::vector<TTestKey>& keys) {
  static const struct {
    const char* name;
    uint8_t code;
  } names[] = {{"space", 0x39}, {"left", 0xCB}, {"right", 0xCD}, {"pageup", 0xC9},
               {"pagedown", 0xD1}, {"home", 0xC7}, {"escape", EscapeScanCode}};
  std::string list = text;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, end - start);
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    TTestKey key;
    if (!ParseFloat(item.substr(0, colon).c_str(), key.at) || key.at < 0) return false;
    std::string name = item.substr(colon + 1);
    if (name.rfind("shift+", 0) == 0) {
      key.shift = true;
      name = name.substr(6);
    }
    bool known = false;
    for (const auto& entry : names)
      if (name == entry.name) {
        key.code = entry.code;
        known = true;
      }
    if (!known || (!keys.empty() && key.at < keys.back().at)) return false;
    keys.push_back(key);
    start = end + 1;
  }
  return !keys.empty();
}

// Every "--" option; they never count as the first argument that "-fps" is looked for in.
const TOptionRule OptionRules[] = {
    {"--window", 0, "", "a resizable window (800x600 or the --resolution size), not fullscreen",
     [](TDemoOptions&, char**) {
       WindowOptions.ForceWindowed = true;
       return true;
     }},
    {"--no-vsync", 0, "", "do not wait for the display between frames",
     [](TDemoOptions&, char**) {
       WindowOptions.Vsync = false;
       return true;
     }},
    {"--no-dialogs", 0, "", "failures on stderr only, never in a message box",
     [](TDemoOptions& options, char**) {
       options.noDialogs = true;
       return true;
     }},
    {"--resolution", 1, "WxH|native",
     "WxH output pixels (or the screen's); the picture: the largest 4:3 in it",
     [](TDemoOptions&, char** values) { return ParseResolution(values[0]); }},
    {"--data", 1, "DIR", "data directory (default ./data, else beside the program or installed)",
     [](TDemoOptions& options, char** values) {
       options.dataDir = values[0];
       return true;
     }},
    {"--seed", 1, "N", "fixed random seed (reproducible runs)",
     [](TDemoOptions&, char** values) {
       uint32_t seed = 0;
       if (!ParseSeed(values[0], seed)) return false;
       SetFixedRandomSeed(seed);
       return true;
     }},
    {"--screenshot", 2, "T OUT.png", "offline: write the first frame at DemoTime >= T s and exit; repeatable",
     [](TDemoOptions& options, char** values) {
       float time = 0;
       std::string path;
       if (!ParseFloat(values[0], time) || !AbsolutePath(values[1], path)) return false;
       if (!EndsWithPng(path)) {
         std::fprintf(stderr, "kivera6-invitro: %s: screenshots are PNG; the name must end in .png\n", values[1]);
         return false;
       }
       options.screenshot = true;
       options.screenshots.emplace_back(time, path);
       std::stable_sort(options.screenshots.begin(), options.screenshots.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; });
       return true;
     }},
    {"--capture", 1, "OUT", "offline: the whole demo to OUT.mp4 (ffmpeg) or OUT/ (PNGs + WAV)",
     [](TDemoOptions& options, char** values) {
       if (!AbsolutePath(values[0], options.captureOutput)) return false;
       while (options.captureOutput.size() > 1 && options.captureOutput.back() == '/')
         options.captureOutput.pop_back();
       return true;
     }},
    {"--fps", 1, "N", "frames per second of --capture, 1 to 1000 (default 60)",
     [](TDemoOptions& options, char** values) {
       options.captureFpsGiven = true;
       return ParseCount(values[0], 1, 1000, options.captureFps);
     }},
    {"--duration", 1, "S", "--capture only the first S seconds",
     [](TDemoOptions& options, char** values) {
       return ParseFloat(values[0], options.captureSeconds) && options.captureSeconds > 0;
     }},
    {"--encoder-preset", 1, "P", "x264 preset of a --capture to .mp4, ultrafast (default) to veryslow",
     [](TDemoOptions& options, char** values) {
       options.encoderPreset = values[0];
       options.encoderPresetGiven = true;
       return IsEncoderPreset(options.encoderPreset);
     }},
    {"--frames", 1, "A:B", "--capture only frames A to B (numbered as in the whole capture)",
     [](TDemoOptions& options, char** values) {
       long long first = 0, last = 0;
       char tail = 0;
       if (std::sscanf(values[0], "%lld:%lld%c", &first, &last, &tail) != 2) return false;
       if (first < 0 || last < first) return false;
       options.firstFrame = first;
       options.lastFrame = last;
       options.framesGiven = true;
       return true;
     }},
    {"--start", 1, "T", "live: begin at DemoTime T s, the music from there",
     [](TDemoOptions& options, char** values) {
       options.startGiven = true;
       return ParseFloat(values[0], options.startTime) && options.startTime >= 0;
     }},
    {"--dev", 0, "", "Space pause, Left/Right -/+1 s (Shift 10), PageUp/PageDown parts, Home",
     [](TDemoOptions& options, char**) {
       options.dev = true;
       return true;
     }},
    {"--loop", 0, "", "start again from the beginning after the last part, until Escape",
     [](TDemoOptions& options, char**) {
       options.loop = true;
       return true;
     }},
    {"--no-seek", 0, "", "test aid: --screenshot draws every frame instead of seeking",
     [](TDemoOptions& options, char**) {
       options.noSeek = true;
       return true;
     }},
    {"--print-frames", 0, "", "test aid: print \"frames: N\" (frames begun) at exit, and each loop's start",
     [](TDemoOptions& options, char**) {
       options.printFrames = true;
       return true;
     }},
    {"--test-keys", 1, "LIST", "test aid: T:KEY,... presses KEY (space, left, right, pageup, ...) T s in",
     [](TDemoOptions& options, char** values) { return ParseTestKeys(values[0], options.testKeys); }},
    {"--test-hold-escape", 0, "", "test aid: Escape is held from the start",
     [](TDemoOptions& options, char**) {
       options.holdEscape = true;
       return true;
     }},
    {"--help", 0, "", "this text, one line per option",
     [](TDemoOptions& options, char**) {
       options.help = true;
       return true;
     }},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: kivera6-invitro [-fps] [options]\n"
               "  %-24s %s\n",
               "-fps", "show the frames-per-second counter (only as the first argument)");
  for (const TOptionRule& rule : OptionRules) {
    char left[64];
    std::snprintf(left, sizeof left, "%s %s", rule.name, rule.valueNames);
    std::fprintf(out, "  %-24s %s\n", left, rule.help);
  }
}

// H.264 in yuv420p halves the colour planes, so ffmpeg refuses odd sizes.
bool OddMp4Size(const std::string& output) {
  return EndsWithMp4(output) && (WindowOptions.OutputWidth % 2 != 0 || WindowOptions.OutputHeight % 2 != 0);
}

// 0 when parsed, else the exit code (2: bad command line).
int ParseCommandLine(int argc, char** argv, TDemoOptions& options) {
  bool firstArgumentSeen = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0) {
      options.help = true;
      continue;
    }
    if (std::strncmp(arg, "--", 2) != 0) {
      const bool first = !firstArgumentSeen;
      if (first) options.showFps = std::strcmp(arg, "-fps") == 0;
      firstArgumentSeen = true;
      // Ignored as they always were, but a mistyped option should not pass unnoticed.
      if (!(first && options.showFps))
        std::fprintf(stderr, "kivera6-invitro: ignoring \"%s\" (%s)\n", arg,
                     std::strcmp(arg, "-fps") == 0 ? "-fps counts only as the first argument"
                                                   : "not an option; --help lists them");
      continue;
    }
    const TOptionRule* rule = nullptr;
    for (const TOptionRule& candidate : OptionRules)
      if (std::strcmp(candidate.name, arg) == 0) rule = &candidate;
    if (!rule) {
      std::fprintf(stderr, "kivera6-invitro: unknown option %s\n", arg);
      PrintUsage(stderr);
      return 2;
    }
    if (i + rule->valueCount >= argc) {
      std::fprintf(stderr, "kivera6-invitro: %s needs %s\n", arg, rule->valueNames);
      PrintUsage(stderr);
      return 2;
    }
    if (!rule->apply(options, argv + i + 1)) {
      std::fprintf(stderr, "kivera6-invitro: bad value for %s\n", arg);
      PrintUsage(stderr);
      return 2;
    }
    i += rule->valueCount;
  }
  const bool capture = !options.captureOutput.empty();
  const bool offline = capture || options.screenshot;
  const char* conflict = capture && options.screenshot ? "--capture and --screenshot exclude each other"
                         : !capture && options.captureFpsGiven ? "--fps needs --capture"
                         : !capture && options.captureSeconds > 0 ? "--duration needs --capture"
                         : capture && OddMp4Size(options.captureOutput)
                             ? "--capture to .mp4 needs an even --resolution width and height"
                         : !capture && options.framesGiven ? "--frames needs --capture"
                         : !capture && options.encoderPresetGiven ? "--encoder-preset needs --capture"
                         : offline && options.startGiven ? "--start is for live runs"
                         : offline && options.dev ? "--dev is for live runs"
                         : options.screenshot && options.loop ? "--loop and --screenshot exclude each other"
                         : capture && options.loop && options.captureSeconds <= 0
                             ? "--capture with --loop needs --duration"
                         : options.framesGiven && options.loop ? "--frames and --loop exclude each other"
                                                               : nullptr;
  if (conflict) {
    std::fprintf(stderr, "kivera6-invitro: %s\n", conflict);
    PrintUsage(stderr);
    return 2;
  }
  return 0;
}

// The data directory: --data DIR, else "data" here, else "data" beside the program, else
// where an installation keeps it. When none exists start-up goes on where it is (every file
// is then looked up there), after one line naming the places tried.
// A directory given with --data that cannot be entered is named, with the reason.
void ChangeToDataDirectory(const std::string& requested) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> candidates;
  if (requested.empty()) {
    candidates.push_back("data");
    const std::string program = ProgramPath();
    if (!program.empty()) {
      const fs::path folder = Utf8Path(program).parent_path();
      candidates.push_back(folder / "data");
      candidates.push_back((folder / "../share/kivera6-invitro/data").lexically_normal());
    }
  }
  if (!requested.empty()) {
    if (!ChangeDirectory(requested))
      std::fprintf(stderr, "kivera6-invitro: --data %s: %s\n", requested.c_str(), std::strerror(errno));
    return;
  }
  for (const fs::path& dir : candidates)
    if (fs::is_directory(dir, error) && ChangeDirectory(PathText(dir))) return;
  std::string tried;
  for (const fs::path& dir : candidates) tried += (tried.empty() ? "" : ", ") + PathText(dir);
  std::fprintf(stderr, "kivera6-invitro: no data directory found (looked in %s); give --data DIR\n",
               tried.c_str());
}

// 0 when every screenshot can be written where it is asked for, else 1 after naming the
// first that cannot: found out before the demo renders up to its time.
int CheckScreenshotOutputs(const TDemoOptions& options) {
  for (const auto& [time, path] : options.screenshots) {
    if (!CanCreateOutputFile(path)) {
      std::fprintf(stderr, "kivera6-invitro: cannot write %s: %s\n", path.c_str(),
                   FileErrorText(errno).c_str());
      return 1;
    }
  }
  return 0;
}

// The frames a capture holds: every frame the loop draws while DemoTime is still before
// part 8 (the one black frame of part 8 is left out), counted with the loop's own clock
// arithmetic; at most limit. endsByItself: part 8 came within the limit; endTime: then the
// DemoTime of that one black frame, the last the loop draws.
int64_t CountCaptureFrames(int32_t fps, int64_t limit, bool& endsByItself, float* endTime = nullptr) {
  TSync track = SyncTrack;  // positions only move forward; the real one stays at the start
  const float savedTime = DemoTime;
  TFixedStepClock stepClock{uint64_t(fps)};
  TETimer timer(stepClock);
  timer.Start();
  int64_t frames = 0;
  endsByItself = false;
  while (frames < limit) {
    DemoTime = timer.Update() + TimeOffset;
    if (track.CurrentPart() >= EndPart) {
      endsByItself = true;
      if (endTime) *endTime = DemoTime;
      break;
    }
    ++frames;
    stepClock.Step();
  }
  DemoTime = savedTime;
  return frames;
}

// Sets up the capture once the sync track is loaded; false (after one stderr line) when
// it cannot be made.
bool BeginCapture(const TDemoOptions& options, TSoundStream*& music, TVideoCapture& capture) {
  const int32_t fps = options.captureFps;
  // The same decoder and rate as the live demo's, so the file sounds the same.
  music = OpenSoundStream("music.mp3", CaptureSoundRate);
  if (!music) std::fprintf(stderr, "kivera6-invitro: capturing with a silent soundtrack\n");
  const int64_t musicFrames = music ? SoundStreamFrames(music) : 0;
  constexpr int64_t LongestSeconds = 3600;
  int64_t limit = int64_t(fps) * LongestSeconds;
  if (options.captureSeconds > 0)
    // A thousandth of a frame of slack: "0.05" is not exactly 3 frames at 60 in a float.
    limit = std::max<int64_t>(1, int64_t(std::ceil(double(options.captureSeconds) * fps - 1e-3)));
  bool endsByItself = false;
  int64_t total = limit;
  int64_t loopFrames = 0;
  if (options.loop) {
    // As long as --duration asks; each loop is the demo's frames and the black one of part 8
    // that ends them.
    loopFrames = CountCaptureFrames(fps, int64_t(fps) * LongestSeconds, endsByItself) + 1;
    if (!endsByItself) loopFrames = 0;  // a track that never ends never starts again
  } else {
    total = CountCaptureFrames(fps, limit, endsByItself);
  }
  if (!endsByItself && options.captureSeconds <= 0) {
    // A track with fewer than eight parts never ends; the music is the next best end.
    if (musicFrames == 0) {
      std::fprintf(stderr, "kivera6-invitro: the sync track never ends; give --duration S\n");
      return false;
    }
    total = (musicFrames * fps + CaptureSoundRate - 1) / CaptureSoundRate;
    std::fprintf(stderr, "kivera6-invitro: the sync track never ends; capturing the music's %.2f s\n",
                 double(musicFrames) / CaptureSoundRate);
  }
  if (total <= 0) {
    std::fprintf(stderr, "kivera6-invitro: the demo has no frame to capture\n");
    return false;
  }
  int64_t end = total;
  if (options.framesGiven) {
    if (options.firstFrame >= total) {
      std::fprintf(stderr, "kivera6-invitro: --frames %lld:%lld starts past the capture's %lld frames\n",
                   static_cast<long long>(options.firstFrame),
                   static_cast<long long>(options.lastFrame), static_cast<long long>(total));
      return false;
    }
    end = std::min(total, options.lastFrame + 1);
  }
  capture.SetEncoderPreset(options.encoderPreset);
  return capture.Begin(options.captureOutput, fps, total, music, options.firstFrame, end,
                       loopFrames);
}

// Index of the first frame of the offline clock at rate whose DemoTime is >= time, by the
// clock's own arithmetic; limit when none is within it.
int64_t FixedFrameAt(uint64_t rate, float time, int64_t limit) {
  TFixedStepClock stepClock{rate};
  TETimer timer(stepClock);
  timer.Start();
  int64_t frame = 0;
  while (frame < limit && timer.Update() + TimeOffset < time) {
    ++frame;
    stepClock.Step();
  }
  return frame;
}

// One frame's GL calls with nothing drawn: the scissor box is shut, so the rasteriser,
// the whole cost of a frame here, has nothing to do. The driver keeps state that no query
// shows and that later pictures depend on (where its immediate-mode vertices land decides
// how the Metafield's quads are split), so a seek that must land on the very frame a run
// from the start draws issues every frame's calls. The flush and finish are what the hidden
// window's present does.
void ReplayFrameUnseen() {
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  DrawDemoFrame();
  glFlush();
  glFinish();
  glDisable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
}

// The sync part at DemoTime time, as CurrentPart would answer it.
int32_t PartAt(float time) {
  TSync track = SyncTrack;
  track.Restart();
  const float savedTime = DemoTime;
  DemoTime = time;
  const int32_t part = track.CurrentPart();
  DemoTime = savedTime;
  return part;
}

// DemoTime at which sync part p begins (the first moment CurrentPart answers p).
float PartStart(int32_t part) {
  if (part <= 0) return 0;
  return SyncTrack.Parts[std::min(part, int32_t(SyncTableLength)) - 1] + 1e-3f;
}

// Live: the next frame's DemoTime follows on from time; the music from there when asked.
void ContinueLiveFrom(float time, bool restartMusic) {
  DemoTimer->Update();  // the time the replay took is no frame's delta
  program.timeShift = time - TimeOffset - DemoTimer->LastTime + DemoTimer->StartTime;
  if (restartMusic && program.music >= 0) {
    StopSamples();
    PlaySampleFrom(program.music, 100, 0, double(time) - TimeOffset);
    if (program.paused) PauseSamples(true);
  }
}

// The scenes, the sync track and the clock as start-up left them.
void RewindDemo() {
  ResetDemoScenes();
  SyncTrack.Rewind();
  DemoTime = 0;
  FrameDelta = 0;
  program.frameCounter = 0;
  AverageFps = 0;
}

// The overlay pass of every frame: the counter is AverageFps rounded half-to-even, then
// " FPS", at (100, 100) from the top-left in opaque white; with --dev the time and part.
void DrawOverlayPass() {
  BeginOverlayPass();
  const TColor4 white = MakeColor(1, 1, 1, 1);
  if (ShowFps) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld FPS", std::lrint(double(AverageFps)));
    PrintText(text, 100, 100, white);
  }
  if (program.showTime) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s  part %d%s", double(DemoTime),
                  int(SyncTrack.CurrentPart()), program.paused ? "  paused" : "");
    PrintText(text, 8, 16, white);
  }
  EndOverlayPass();
}

// --dev: "music.snc" as last seen on disk, looked at a few times a second.
struct TSyncWatch {
  std::filesystem::file_time_type writeTime{};
  std::uintmax_t size = 0;
  std::chrono::steady_clock::time_point nextLook{};
  bool seen = false;  // the first look only notes the file start-up read
};

// Reloads "music.snc" when it changed on disk, keeping the current time; a file that
// cannot be used leaves the playing track and says why.
void WatchSyncFile(TSyncWatch& watch) {
  namespace fs = std::filesystem;
  const auto now = std::chrono::steady_clock::now();
  if (now < watch.nextLook) return;
  watch.nextLook = now + std::chrono::milliseconds(250);
  std::error_code error;
  const fs::file_time_type writeTime = fs::last_write_time("music.snc", error);
  const std::uintmax_t size = error ? 0 : fs::file_size("music.snc", error);
  if (error || (watch.seen && writeTime == watch.writeTime && size == watch.size)) return;
  const bool first = !watch.seen;
  watch.seen = true;
  watch.writeTime = writeTime;
  watch.size = size;
  if (first) return;
  TSync fresh;
  std::string fault;
  try {
    fault = fresh.LoadUsableFile("music.snc");
  } catch (const std::exception& failure) {
    fault = failure.what();
  }
  if (!fault.empty()) {
    std::fprintf(stderr, "kivera6-invitro: music.snc not reloaded, keeping the old track: %s\n",
                 fault.c_str());
    return;
  }
  const float time = DemoTime;
  SyncTrack = fresh;
  SeekDemoTime(time);
  ContinueLiveFrom(time, false);
  std::fprintf(stderr, "kivera6-invitro: music.snc reloaded at %.2f s, part %d\n", double(time),
               int(PartAt(time)));
}

// --dev keys, acted on when they go down.
struct TDevKeys {
  bool wasDown[256] = {};
  bool Pressed(uint8_t code) {
    const bool down = KeyDown(code);
    const bool pressed = down && !wasDown[code];
    wasDown[code] = down;
    return pressed;
  }
};

void HandleDevKeys(TDevKeys& keys) {
  constexpr uint8_t Space = 0x39, LeftShift = 0x2A, RightShift = 0x36, Home = 0xC7,
                    PageUp = 0xC9, Left = 0xCB, Right = 0xCD, PageDown = 0xD1;
  const float step = KeyDown(LeftShift) || KeyDown(RightShift) ? 10.0f : 1.0f;
  const float now = DemoTime;
  const int32_t part = SyncTrack.CurrentPart();
  float target = -1;
  // Every key is read each frame so that none is taken as pressed later.
  const bool space = keys.Pressed(Space), home = keys.Pressed(Home), left = keys.Pressed(Left),
             right = keys.Pressed(Right), up = keys.Pressed(PageUp), down = keys.Pressed(PageDown);
  if (space) {
    program.paused = !program.paused;
    PauseSamples(program.paused);
    if (!program.paused) ContinueLiveFrom(now, false);
    std::fprintf(stderr, "kivera6-invitro: %s %.2f s\n", program.paused ? "paused at" : "playing from",
                 double(now));
  }
  if (home) target = 0;
  if (left) target = std::max(0.0f, now - step);
  if (right) target = now + step;
  if (up) target = PartStart(std::max(0, part - 1));
  if (down) target = PartStart(part + 1);
  if (target < 0) return;
  target = std::max(target, TimeOffset);
  SeekDemoTime(target);
  ContinueLiveFrom(target, true);
  std::fprintf(stderr, "kivera6-invitro: at %.2f s, part %d\n", double(target),
               int(PartAt(target)));
}


}  // namespace

int StartDemo(const TDemoSetup& setup, void (*stepDone)(const char* step)) {
  auto done = [&](const char* step) {
    if (stepDone) stepDone(step);
  };
  ShowFps = setup.showFps;
  ChangeToDataDirectory(setup.dataDir);
  done("data directory");

  // Going on without a context would only draw into nothing.
  LoadGL();
  program.offline = setup.offline;
  if (!setup.offline && NoDisplayFallback()) {
    std::fprintf(stderr,
                 "kivera6-invitro: no display to show the demo on (DISPLAY and WAYLAND_DISPLAY "
                 "unset or unreachable); SDL_VIDEODRIVER=offscreen runs it unseen\n");
    UnloadGL();
    return 1;
  }
  SetMessageDialogs(setup.dialogs && DialogsPossible());
  MainWindow = SetupGLWindow(800, 600, 32, true, "Kivera6 Invitro");
  if (!MainWindow.RC) return 1;
  done("window and GL context");

  InitKeyboard(MainWindow, false);
  if (setup.holdEscape) PushKeyEvent(EscapeScanCode, true);
  glClearColor(0, 0, 0, 1);
  SetFont(BuildFont("Times new roman", 12, false));
  done("keyboard, clear colour, font");

  for (const TSceneLoadStep& step : SceneLoadSteps) {
    try {
      step.load();
    } catch (const std::exception& error) {
      ShowMessage("Error", error.what());  // a model that cannot be read
      return 1;
    }
    done(step.name);
  }

  if (setup.music) {
    InitSound(MainWindow.Handle);
    program.music = LoadSample("music.mp3");
    if (setup.musicFrom > 0)
      PlaySampleFrom(program.music, 100, 0, setup.musicFrom);
    else
      PlaySample(program.music, 100, 0);
    done("sound output, decode and start music.mp3");
  }

  // Without the sync track there is nothing to follow, and a track that is not whole could
  // never end the demo.
  try {
    const std::string problem = SyncTrack.LoadUsableFile("music.snc");
    if (!problem.empty()) {
      ShowMessage("Sync", "[music.snc] " + problem);
      return 1;
    }
  } catch (const std::runtime_error& error) {
    ShowMessage("Error", error.what());
    return 1;
  }
  SyncTrack.Restart();
  done("sync track");

  // Time 0 of the demo. The music starts a moment before (live), so music time is the
  // timer reading and DemoTime is music time + 0.1, the time the sync track is written in.
  // Offline, frame n is at timer n / rate exactly, whatever the drawing costs.
  program.fixedClock = setup.clock;
  DemoTimer = new TETimer(setup.clock ? static_cast<TTimerClock&>(*setup.clock) : SystemClock());
  if (setup.loop) glGetIntegerv(GL_TEXTURE_BINDING_2D, &program.startTexture);
  DemoTimer->Start();
  done("timer");
  return 0;
}

bool DemoEnded() {
  // Offline the window is hidden and nobody is at the keyboard: a key or close event can
  // only come from another program (a synthetic event sent to our window id), and must
  // not cut a screenshot or capture short. Ctrl+C and SIGTERM still stop it, reported.
  if (!program.offline && (KeyDown(EscapeScanCode) || program.quitRequested)) return true;
  return SyncTrack.CurrentPart() >= EndPart;
}

void AdvanceDemoClock() {
  DemoTime = DemoTimer->Update() + TimeOffset + program.timeShift;
  FrameDelta = DemoTimer->FrameTime;
  ++program.frameCounter;
  AverageFps = float(double(program.frameCounter) / double(DemoTime));
}

void UpdateDemoFrame() { UpdateDemoScene(); }

void DrawDemoFrame() {
  ClearFrame();
  DrawDemoScene();
  DrawOverlayPass();
}

void PresentDemoFrame() {
  program.quitRequested = SwapAndPump(MainWindow);
  PollKeyboard();
  if (program.fixedClock) program.fixedClock->Step();
}

bool SeekDemoFrame(int64_t frame) {
  for (int64_t n = int64_t(program.fixedClock->Steps()); n < frame; ++n) {
    if (SyncTrack.CurrentPart() >= EndPart || StopRequested()) return false;
    AdvanceDemoClock();
    UpdateDemoFrame();
    ReplayFrameUnseen();
    program.fixedClock->Step();
  }
  return true;
}

int64_t DemoFrameAt(float time) {
  constexpr int64_t LongestSeconds = 3600;
  return FixedFrameAt(FixedRate(), time, int64_t(FixedRate()) * LongestSeconds);
}

void SeekDemoTime(float time) {
  RewindDemo();
  constexpr uint64_t Rate = 60;
  const int64_t target = FixedFrameAt(Rate, time, int64_t(Rate) * 3600);
  TFixedStepClock stepClock{Rate};
  TETimer timer(stepClock);
  timer.Start();
  for (int64_t n = 0; n < target && SyncTrack.CurrentPart() < EndPart; ++n) {
    DemoTime = timer.Update() + TimeOffset;
    FrameDelta = timer.FrameTime;
    ++program.frameCounter;
    UpdateDemoFrame();
    if (n >= target - LiveFramesReplayedWithGL) ReplayFrameUnseen();
    stepClock.Step();
  }
}

void RestartDemo() {
  RewindDemo();
  // Scenes set what they need by small recipes and inherit the rest from the frames before
  // (lighting, materials, colour tracking, the last normal), and the driver keeps state no
  // call resets (where its immediate-mode vertices go decides how the Metafield's quads are
  // split): a loop draws the first loop's frames only from a context as new as start-up's.
  if (RenewGLContext(MainWindow)) {
    glClearColor(0, 0, 0, 1);
    glBindTexture(GL_TEXTURE_2D, GLuint(program.startTexture));
  } else if (!program.staleLoopReported) {
    program.staleLoopReported = true;
    std::fprintf(stderr, "kivera6-invitro: no new GL context for the next loop; it starts from "
                         "the state the last one left\n");
  }
  if (program.fixedClock) program.fixedClock->Rewind();
  DemoTimer->Start();
  program.timeShift = 0;
  if (program.music >= 0) {
    StopSamples();
    PlaySample(program.music, 100, 0);
    if (program.paused) PauseSamples(true);
  }
}

int32_t DemoFrameCount() { return program.frameCounter; }

void FinishDemo() {
  ReleaseKeyboard();
  UnloadGL();
}

int DemoMain(int argc, char** argv) {
  // Masked FP exceptions and round-to-nearest for the whole run: envelopes, normalisation
  // and the metaball field rely on inf/NaN results instead of traps.
  std::fesetenv(FE_DFL_ENV);

  TDemoOptions options;
  if (const int exitCode = ParseCommandLine(argc, argv, options); exitCode != 0) return exitCode;
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  const bool capturing = !options.captureOutput.empty();
  const bool offline = options.screenshot || capturing;
  if (offline) {
    WindowOptions.Hidden = true;
    WindowOptions.Vsync = false;  // nobody watches; only the fixed clock sets the pace
  }
  if (const int exitCode = capturing ? CheckCaptureOutput(options.captureOutput, options.framesGiven)
                                     : CheckScreenshotOutputs(options);
      exitCode != 0)
    return exitCode;
  // Before the window: SDL then leaves Ctrl+C to us, also while the scenes load.
  if (offline) InstallStopHandler();

  // Offline, frame n is at timer n / fps exactly, whatever the drawing costs: frame n of
  // a capture goes with music sample n * rate / fps. Offline runs are silent.
  TFixedStepClock fixedClock(uint64_t(capturing ? options.captureFps : 60));
  TDemoSetup setup;
  setup.showFps = options.showFps;
  setup.dataDir = options.dataDir;
  setup.dialogs = !options.noDialogs && !offline;
  setup.music = !offline;
  setup.musicFrom = options.startGiven ? double(options.startTime) - TimeOffset : 0;
  setup.holdEscape = options.holdEscape;
  setup.offline = offline;
  setup.clock = offline ? &fixedClock : nullptr;
  setup.loop = options.loop;
  if (const int exitCode = StartDemo(setup); exitCode != 0) return exitCode;
  if (options.screenshot) {
    // The last frame the track lets the loop draw, at fixed 60 Hz steps: a later time is
    // never reached, and that is known now rather than after rendering the whole demo.
    const float latest = options.screenshots.back().first;
    constexpr int64_t DayOfFrames = int64_t(60) * 86400;
    const int64_t limit = std::min<int64_t>(DayOfFrames, int64_t(std::max(0.0f, latest) * 60) + 2);
    bool endsByItself = false;
    float lastTime = 0;
    CountCaptureFrames(60, limit, endsByItself, &lastTime);
    if (endsByItself && latest > lastTime) {
      std::fprintf(stderr, "kivera6-invitro: no frame at %g s: the demo ends at %.2f s\n",
                   double(latest), double(lastTime));
      return 1;
    }
  }

  TSoundStream* captureMusic = nullptr;
  TVideoCapture capture;
  if (offline && StopRequested()) {  // stopped while loading: nothing written
    std::fprintf(stderr, "kivera6-invitro: interrupted while loading; nothing written\n");
    return 130;
  }
  if (capturing && !BeginCapture(options, captureMusic, capture)) return 1;
  if (capturing) SeekDemoFrame(capture.FramesDone());
  if (options.startGiven) {
    // The music started at start-up from the same moment, so the clock simply runs on.
    SeekDemoTime(options.startTime);
    program.timeShift = options.startTime - TimeOffset;
  }
  program.showTime = options.dev;
  TSyncWatch syncWatch;
  TDevKeys devKeys;
  if (options.dev) WatchSyncFile(syncWatch);  // notes the file as start-up read it

  TTestKeyPlayer testKeys;
  size_t screenshotsWritten = 0;
  bool screenshotFailed = false;
  bool captureFailed = false;
  int32_t loops = 1;
  for (;;) {
    if (options.loop && SyncTrack.CurrentPart() >= EndPart) {
      const int32_t framesOfLoop = DemoFrameCount();
      RestartDemo();
      ++loops;
      if (options.printFrames)
        std::printf("loop %d starts after %d frames, resident %ld kB\n", loops, framesOfLoop,
                    ResidentKb());
    }
    if (DemoEnded()) break;
    if (offline && StopRequested()) break;
    if (capturing && capture.FramesDone() >= capture.TotalFrames()) break;
    if (options.screenshot && !options.noSeek &&
        !SeekDemoFrame(DemoFrameAt(options.screenshots[screenshotsWritten].first)))
      break;
    if (!program.paused) {
      AdvanceDemoClock();
      UpdateDemoFrame();
    }
    DrawDemoFrame();
    if (options.screenshot) {
      while (screenshotsWritten < options.screenshots.size() &&
             DemoTime >= options.screenshots[screenshotsWritten].first)
        screenshotFailed |= !SaveFramePng(options.screenshots[screenshotsWritten++].second);
      if (screenshotsWritten == options.screenshots.size()) break;
    }
    if (capturing && !capture.AddFrame()) {
      captureFailed = true;
      break;
    }
    if (!options.testKeys.empty()) PressTestKeys(options.testKeys, testKeys);
    PresentDemoFrame();
    if (options.dev) {
      HandleDevKeys(devKeys);
      WatchSyncFile(syncWatch);
    }
  }

  bool captureComplete = true;
  const bool captureCut = capturing && capture.FramesDone() < capture.TotalFrames();
  if (capturing) captureComplete = capture.Finish(captureCut) && !captureFailed;
  CloseSoundStream(captureMusic);
  FinishDemo();
  if (options.printFrames) std::printf("frames: %d\n", DemoFrameCount());
  if (capturing) {
    if (!captureComplete) return 1;
    return captureCut ? 130 : 0;  // 130: stopped early (Ctrl+C); what was written is valid
  }
  if (options.screenshot && screenshotsWritten < options.screenshots.size() &&
      StopRequested()) {
    std::fprintf(stderr, "kivera6-invitro: interrupted; %zu of %zu screenshots written\n",
                 screenshotsWritten, options.screenshots.size());
    return 130;
  }
  if (options.screenshot && screenshotsWritten < options.screenshots.size()) {
    std::fprintf(stderr, "kivera6-invitro: no frame at %g s written (the demo ends earlier?)\n",
                 double(options.screenshots[screenshotsWritten].first));
    return 1;
  }
  if (screenshotFailed) return 1;
  return 0;
}
