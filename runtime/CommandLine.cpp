/*
 * Turns the program's arguments into TDemoOptions. Each "--" option is looked up by name in two
 * tables of rules, and each rule gives its value count, its usage text and a function that checks
 * and stores its values; PrintUsage prints the same tables. ParseCommandLine walks argv once,
 * hands each rule the arguments that follow its name, then checks the options against each other.
 * Any failure prints one reason and returns 2 through BadCommandLine. "-fps" counts only as the
 * first argument that is not a "--" option.
 */
#include "runtime/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Lumo2.h"
#include "runtime/VideoCapture.h"
#include "time/Random.h"

namespace {
struct TOptionRule {
  const char* name;
  // How many of the following arguments the rule takes; ParseCommandLine skips past them once
  // apply succeeds.
  int valueCount;
  // Shown after the name in the usage and in the "needs" message when the values are missing.
  const char* valueNames;
  const char* help;
  // False when a value is malformed.
  bool (*apply)(TDemoOptions& options, char** values);
};

bool ParseFloat(const char* text, float& value) {
  char* end = nullptr;
  value = std::strtof(text, &end);
  // The whole text must be a number and a finite one: "1.5" passes, while "1.5s", "" and a text
  // that yields infinity or NaN fail.
  return end != text && *end == '\0' && std::isfinite(value);
}

bool ParseCount(const char* text, int32_t low, int32_t high, int32_t& count) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // Bounds are inclusive and are checked on the long before narrowing, so an out-of-range value is
  // refused rather than truncated into int32_t.
  if (end == text || *end != '\0' || value < low || value > high) return false;
  count = int32_t(value);
  return true;
}

// "WxH" in decimal digits, or "native"; false (after one line on stderr when only the size
// is wrong) unless the size lies within the window module's limits.
bool ParseResolution(const char* text, TWindowOptions& window) {
  if (std::strcmp(text, "native") == 0) {
    window.NativeOutput = true;
    // Zero width and height leave the size to the screen's.
    window.OutputWidth = window.OutputHeight = 0;
    return true;
  }
  const char* cross = std::strchr(text, 'x');
  // Refuses a missing 'x', an empty side or any non-digit: "x600", "800x", "-800x600" and
  // "800x600x2" all fail here without a message.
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
  window.NativeOutput = false;
  window.OutputWidth = width;
  window.OutputHeight = height;
  return true;
}

// The path made absolute (start-up changes into the data directory); false for "" or a
// path the system cannot resolve.
bool AbsolutePath(const char* text, std::string& path) {
  std::error_code error;
  if (text[0] == '\0') return false;
  // lexically_normal folds "." and ".." without touching the disk: "a/./b/../c" becomes "a/c".
  path = PathText(std::filesystem::absolute(Utf8Path(text), error).lexically_normal());
  return !error;
}

bool EndsWithPng(const std::string& name) {
  // At least one character must come before ".png", so ".png" alone fails; the check ignores case,
  // so "SHOT.PNG" passes.
  if (name.size() < 5 || name.back() == '/') return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".png";
}

bool ParseSeed(const char* text, uint32_t& seed) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // strtoull accepts a leading minus and negates the value, so "-1" is refused explicitly. The
  // largest seed is 4294967295.
  if (end == text || *end != '\0' || text[0] == '-' || value > 0xFFFFFFFFull) return false;
  seed = uint32_t(value);
  return true;
}

// Reads comma-separated "T:KEY" items, with an optional "shift+" before the key, and times that
// never decrease. "1:space,2.5:shift+right" gives two keys, the second shifted, while
// "2:left,1:right" fails.
bool ParseTestKeys(const char* text, std::vector<TTestKey>& keys) {
  static const struct {
    const char* name;
    uint8_t code;
  } names[] = {{"space", 0x39}, {"left", 0xCB}, {"right", 0xCD}, {"pageup", 0xC9},
               {"pagedown", 0xD1}, {"home", 0xC7}, {"escape", EscapeScanCode}};
  std::string list = text;
  size_t start = 0;
  // "<=" lets the last item be read; an empty item, as after a trailing comma, has no colon and
  // fails the whole list.
  while (start <= list.size()) {
    // With no comma left, find gives npos and the minimum clamps it to the end of the text.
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
    // Equal times are allowed, so two keys may be pressed at the same moment.
    if (!known || (!keys.empty() && key.at < keys.back().at)) return false;
    keys.push_back(key);
    start = end + 1;
  }
  return !keys.empty();
}

// Every "--" option; they never count as the first argument that "-fps" is looked for in.
const TOptionRule OptionRules[] = {
    {"--window", 0, "", "a resizable window (800x600 or the --resolution size), not fullscreen",
     [](TDemoOptions& options, char**) {
       options.window.ForceWindowed = true;
       return true;
     }},
    {"--no-vsync", 0, "", "do not wait for the display between frames",
     [](TDemoOptions& options, char**) {
       options.window.Vsync = false;
       return true;
     }},
    {"--no-dialogs", 0, "", "failures on stderr only, never in a message box",
     [](TDemoOptions& options, char**) {
       options.noDialogs = true;
       return true;
     }},
    {"--resolution", 1, "WxH|native",
     "WxH output pixels (or the screen's); the picture: the largest 4:3 in it",
     [](TDemoOptions& options, char** values) { return ParseResolution(values[0], options.window); }},
    {"--data", 1, "DIR", "data directory (default ./data, else beside the program or installed)",
     [](TDemoOptions& options, char** values) {
       options.dataDir = values[0];
       return true;
     }},
    {"--seed", 1, "N", "fixed random seed (reproducible runs)",
     [](TDemoOptions&, char** values) {
       uint32_t seed = 0;
       if (!ParseSeed(values[0], seed)) return false;
       // The seed is set here and now instead of being stored in options.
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
       // jumpFrom is taken as it stands at this point, so --test-jump-from applies only to
       // screenshots named after it.
       options.screenshots.push_back({time, path, options.jumpFrom});
       // A stable sort keeps equal times in command-line order and leaves the latest time at
       // back().
       std::stable_sort(options.screenshots.begin(), options.screenshots.end(),
                        [](const auto& a, const auto& b) { return a.time < b.time; });
       return true;
     }},
    {"--capture", 1, "OUT", "offline: the whole demo to OUT.mp4 (ffmpeg) or OUT/ (PNGs + WAV)",
     [](TDemoOptions& options, char** values) {
       if (!AbsolutePath(values[0], options.captureOutput)) return false;
       // lexically_normal keeps a trailing slash, so "out/" is trimmed to "out" and EndsWithMp4
       // sees the real ending; "size > 1" leaves a lone "/" whole.
       while (options.captureOutput.size() > 1 && options.captureOutput.back() == '/')
         options.captureOutput.pop_back();
       return true;
     }},
    {"--fps", 1, "N", "frames per second of --capture, 1 to 1000 (default 60)",
     [](TDemoOptions& options, char** values) {
       // Marked even with a valid value, so the later check can say that --fps needs --capture.
       options.captureFpsGiven = true;
       return ParseCount(values[0], 1, 1000, options.captureFps);
     }},
    {"--duration", 1, "S", "--capture only the first S seconds (at most 21600: six hours)",
     [](TDemoOptions& options, char** values) {
       // The value must lie above 0 and at most MaxCaptureSeconds.
       return ParseFloat(values[0], options.captureSeconds) && options.captureSeconds > 0 &&
              options.captureSeconds <= MaxCaptureSeconds;
     }},
    {"--encoder-preset", 1, "P", "x264 preset of a --capture to .mp4, ultrafast (default) to veryslow",
     [](TDemoOptions& options, char** values) {
       options.encoderPreset = values[0];
       options.encoderPresetGiven = true;
       return IsEncoderPreset(options.encoderPreset);
     }},
    {"--frames", 1, "A:B", "--capture only frames A to B (numbered as in the whole capture)",
     [](TDemoOptions& options, char** values) {
       options.framesGiven = true;
       // ParseFrameRange writes first and last only when the whole range is valid.
       return ParseFrameRange(values[0], options.firstFrame, options.lastFrame);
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
    {"--display", 1, "N", "fullscreen on monitor N (0 is the first; a wrong N lists them)",
     [](TDemoOptions& options, char** values) {
       options.displayGiven = true;
       // Monitor numbers 0 to 63 pass here; whether that monitor exists is not checked in this
       // parser.
       return ParseCount(values[0], 0, 63, options.window.Display);
     }},
    {"--audio-device", 1, "NAME", "play through this output (see --list-audio-devices)",
     [](TDemoOptions& options, char** values) {
       options.audioDevice = values[0];
       return !options.audioDevice.empty();
     }},
    {"--list-audio-devices", 0, "", "print the audio outputs' names and exit",
     [](TDemoOptions& options, char**) {
       options.listAudioDevices = true;
       return true;
     }},
    {"--at", 1, "HH:MM[:SS]", "live: a black, silent screen until that local time, then play",
     [](TDemoOptions& options, char** values) {
       options.startAtGiven = true;
       return ParseClockTime(values[0], options.startAt);
     }},
    {"--log", 1, "FILE", "append every stderr line, with the time, to FILE (and loop restarts)",
     [](TDemoOptions& options, char** values) { return AbsolutePath(values[0], options.logFile); }},
    {"--help", 0, "", "this text, one line per option",
     [](TDemoOptions& options, char**) {
       options.help = true;
       return true;
     }},
};

// Options for the tests, not for watching: listed apart.
const TOptionRule TestAidRules[] = {
    {"--no-seek", 0, "", "--screenshot draws every frame instead of seeking",
     [](TDemoOptions& options, char**) {
       options.noSeek = true;
       return true;
     }},
    {"--print-frames", 0, "", "print \"frames: N\" (frames begun) at exit, a line at each loop and jump",
     [](TDemoOptions& options, char**) {
       options.printFrames = true;
       return true;
     }},
    {"--test-keys", 1, "LIST", "T:KEY,... presses KEY (space, left, right, pageup, ...) T s in",
     [](TDemoOptions& options, char** values) { return ParseTestKeys(values[0], options.testKeys); }},
    {"--test-jump-from", 1, "T", "each later --screenshot is reached by a live jump from the frame at T s",
     [](TDemoOptions& options, char** values) {
       options.testJumps = true;
       return ParseFloat(values[0], options.jumpFrom) && options.jumpFrom >= 0;
     }},
    {"--test-hold-escape", 0, "", "Escape is held from the start",
     [](TDemoOptions& options, char**) {
       options.holdEscape = true;
       return true;
     }},
};

// H.264 in yuv420p halves the colour planes, so ffmpeg refuses odd sizes.
bool OddMp4Size(const std::string& output, const TWindowOptions& window) {
  return EndsWithMp4(output) && (window.OutputWidth % 2 != 0 || window.OutputHeight % 2 != 0);
}

// The reason stays the last thing on the screen: the usage is one --help away.
int BadCommandLine() {
  std::fprintf(stderr, "Run kivera6-invitro --help for the options.\n");
  return 2;
}

std::string EncoderPresetList() {
  std::string list = " (the presets:";
  for (const char* preset : EncoderPresets) list += std::string(" ") + preset;
  return list + ")";
}
}  // namespace

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: kivera6-invitro [-fps] [options]\n"
               "  %-24s %s\n",
               "-fps", "show the frames-per-second counter (only as the first argument)");
  auto list = [out](const auto& rules) {
    for (const TOptionRule& rule : rules) {
      char left[64];
      std::snprintf(left, sizeof left, "%s %s", rule.name, rule.valueNames);
      std::fprintf(out, "  %-24s %s\n", left, rule.help);
    }
  };
  list(OptionRules);
  std::fprintf(out, "Test aids:\n");
  list(TestAidRules);
}

int ParseCommandLine(int argc, char** argv, TDemoOptions& options) {
  bool firstArgumentSeen = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // These set help without counting as the first argument, so in "-h -fps" the counter is still
    // shown.
    if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-help") == 0) {
      options.help = true;
      continue;
    }
    // Every argument not starting with "--" lands here, "-fps" included; only the first one
    // decides showFps.
    if (std::strncmp(arg, "--", 2) != 0) {
      const bool first = !firstArgumentSeen;
      // The first such argument sets showFps either way; any other argument in first place sets it
      // false.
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
    // The test-aid table is searched second, and a match there replaces one from the first table.
    for (const TOptionRule& candidate : TestAidRules)
      if (std::strcmp(candidate.name, arg) == 0) rule = &candidate;
    if (!rule) {
      std::fprintf(stderr, "kivera6-invitro: unknown option %s\n", arg);
      return BadCommandLine();
    }
    // Counts the values still available: with argv "prog --screenshot 1 a.png" (argc 4) at i = 1,
    // 1 + 2 = 3 < 4 passes; without "a.png" (argc 3) it fails.
    if (i + rule->valueCount >= argc) {
      std::fprintf(stderr, "kivera6-invitro: %s needs %s\n", arg, rule->valueNames);
      return BadCommandLine();
    }
    // apply receives the arguments right after the name and reads exactly valueCount of them.
    if (!rule->apply(options, argv + i + 1)) {
      std::fprintf(stderr, "kivera6-invitro: bad value for %s%s\n", arg,
                   std::strcmp(arg, "--encoder-preset") == 0 ? EncoderPresetList().c_str() : "");
      return BadCommandLine();
    }
    // Consumed values are skipped, so in "--data --window" the text "--window" is taken as the
    // directory name, not as an option.
    i += rule->valueCount;
  }
  // The cross-checks run after every argument has been read, so the order of options does not
  // matter.
  const bool capture = !options.captureOutput.empty();
  const bool offline = capture || options.screenshot;
  // The chain stops at the first rule that matches, so only one conflict is ever reported.
  // "native" leaves the size at 0, which counts as even for the .mp4 check.
  const char* conflict = capture && options.screenshot ? "--capture and --screenshot exclude each other"
                         : !capture && options.captureFpsGiven ? "--fps needs --capture"
                         : !capture && options.captureSeconds > 0 ? "--duration needs --capture"
                         : capture && OddMp4Size(options.captureOutput, options.window)
                             ? "--capture to .mp4 needs an even --resolution width and height"
                         : !capture && options.framesGiven ? "--frames needs --capture"
                         : !options.screenshot && options.testJumps ? "--test-jump-from needs --screenshot"
                         : !capture && options.encoderPresetGiven ? "--encoder-preset needs --capture"
                         : offline && options.startGiven ? "--start is for live runs"
                         : offline && options.dev ? "--dev is for live runs"
                         : offline && options.startAtGiven ? "--at is for live runs"
                         : offline && options.displayGiven ? "--display is for live runs"
                         : offline && !options.audioDevice.empty() ? "--audio-device is for live runs"
                         : options.screenshot && options.loop ? "--loop and --screenshot exclude each other"
                         : capture && options.loop && options.captureSeconds <= 0
                             ? "--capture with --loop needs --duration"
                         : options.framesGiven && options.loop ? "--frames and --loop exclude each other"
                                                               : nullptr;
  if (conflict) {
    std::fprintf(stderr, "kivera6-invitro: %s\n", conflict);
    return BadCommandLine();
  }
  return 0;
}

