// CaptureCost: what a capture of the first S seconds costs against drawing the same frames
// alone (--screenshot at S with --no-seek draws every frame and writes one picture): a PNG
// directory, then an MP4 per x264 preset.
//
//   build/bench-CaptureCost [DATA_DIR] [S] [PRESET ...]   (default: data, 20, the default
//                                                          preset and fast)
//
// Runs the demo offline (SDL_VIDEODRIVER=offscreen, llvmpipe) and prints one tab-separated
// row per run: wall seconds, the ratio to drawing alone and the bytes written. The MP4 rows
// need ffmpeg on PATH (without it they are left out).
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/DemoRuns.h"
#include "platform/Process.h"
#include "runtime/VideoCapture.h"

namespace {
long long FileBytes(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

long long DirectoryBytes(const std::string& path) {
  long long bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error))
    bytes += FileBytes(entry.path().string());
  return bytes;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string seconds = argc > 2 ? argv[2] : "20";
  std::vector<std::string> presets;
  for (int i = 3; i < argc; ++i) presets.push_back(argv[i]);
  if (presets.empty()) presets = {DefaultEncoderPreset, "fast"};
  const std::string prefix = DemoCommand(data);

  // Frame n is at DemoTime n/60 + 0.1: a capture of S seconds ends with frame 60 S - 1, the
  // first at or after S + 0.1 - 1.5/60, which is where the screenshot stops drawing.
  const double shotTime = std::atof(seconds.c_str()) + 0.1 - 1.5 / 60;
  const double draw = RunSeconds(prefix + "--no-seek --screenshot " + std::to_string(shotTime) +
                                 " /tmp/bench-capture-draw.png");
  std::printf("run\twall_s\tratio_to_drawing\tbytes\n");
  std::printf("draw %s s\t%.2f\t1.00\t-\n", seconds.c_str(), draw);
  std::fflush(stdout);

  const std::string frames = "/tmp/bench-capture-png";
  std::error_code ignored;
  std::filesystem::remove_all(frames, ignored);  // a capture wants a new directory
  const double png = RunSeconds(prefix + "--duration " + seconds + " --capture " + frames +
                                " >/dev/null 2>&1");
  std::printf("capture png\t%.2f\t%.2f\t%lld\n", png, draw > 0 && png > 0 ? png / draw : 0.0,
              DirectoryBytes(frames));
  std::fflush(stdout);

  if (FindProgramOnPath("ffmpeg").empty()) {
    std::fprintf(stderr, "bench-CaptureCost: no ffmpeg on PATH; no MP4 rows\n");
    return 0;
  }
  for (const std::string& preset : presets) {
    const std::string out = "/tmp/bench-capture-" + preset + ".mp4";
    std::remove(out.c_str());
    const double capture = RunSeconds(prefix + "--duration " + seconds + " --encoder-preset " +
                                      preset + " --capture " + out + " 2>/dev/null");
    std::printf("capture %s\t%.2f\t%.2f\t%lld\n", preset.c_str(), capture,
                draw > 0 && capture > 0 ? capture / draw : 0.0, FileBytes(out));
    std::fflush(stdout);
  }
  return 0;
}
