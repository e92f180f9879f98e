// CaptureCost: what a capture of the first S seconds costs against drawing the same frames
// alone (--screenshot at S with --no-seek draws every frame and writes one picture): a PNG
// directory, then an MP4 per x264 preset.
//
//   build/bench-CaptureCost [DATA_DIR] [S] [PRESET ...]   (default: data, 20, the default
//                                                          preset and fast)
//
// Runs the demo offline (SDL_VIDEODRIVER=offscreen, llvmpipe) and prints one tab-separated
// row per run: wall seconds, the ratio to drawing alone, the bytes written, and the CPU
// seconds of the run (user + system, every thread) with their ratio, which a machine loaded
// by others disturbs less than the wall time. The MP4 rows need ffmpeg on PATH (without it
// they are left out).
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
// User + system seconds of the finished child processes so far.
double ChildrenCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct TRun {
  double wall = -1, cpu = -1;
};

TRun Run(const std::string& command) {
  const double cpuBefore = ChildrenCpuSeconds();
  TRun run;
  run.wall = RunSeconds(command);
  run.cpu = ChildrenCpuSeconds() - cpuBefore;
  return run;
}

void PrintRow(const std::string& name, const TRun& run, const TRun& draw, long long bytes) {
  const bool ok = run.wall > 0 && draw.wall > 0;
  std::printf("%s\t%.2f\t%.2f\t%lld\t%.2f\t%.2f\n", name.c_str(), run.wall,
              ok ? run.wall / draw.wall : 0.0, bytes, run.cpu,
              ok && draw.cpu > 0 ? run.cpu / draw.cpu : 0.0);
  std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string seconds = argc > 2 ? argv[2] : "20";
  std::vector<std::string> presets;
  for (int i = 3; i < argc; ++i) presets.push_back(argv[i]);
  if (presets.empty()) presets = {DefaultEncoderPreset, "fast"};
  const std::string prefix = DemoCommand(data);
  // A folder of this run's own: two runs at once (other sessions on a shared machine) must
  // not write into each other's captures.
  char scratchName[] = "/tmp/bench-capture-XXXXXX";
  if (!mkdtemp(scratchName)) {
    std::perror("bench-CaptureCost: mkdtemp");
    return 1;
  }
  const std::string scratch = scratchName;

  // Frame n is at DemoTime n/60 + 0.1: a capture of S seconds ends with frame 60 S - 1, the
  // first at or after S + 0.1 - 1.5/60, which is where the screenshot stops drawing.
  const double shotTime = std::atof(seconds.c_str()) + 0.1 - 1.5 / 60;
  const TRun draw = Run(prefix + "--no-seek --screenshot " + std::to_string(shotTime) +
                        " " + scratch + "/draw.png");
  std::printf("run\twall_s\tratio_to_drawing\tbytes\tcpu_s\tcpu_ratio_to_drawing\n");
  PrintRow("draw " + seconds + " s", draw, draw, -1);

  const std::string frames = scratch + "/png";
  const TRun png = Run(prefix + "--duration " + seconds + " --capture " + frames + " >/dev/null 2>&1");
  PrintRow("capture png", png, draw, DirectoryBytes(frames));

  std::error_code ignored;
  std::filesystem::remove_all(frames, ignored);
  if (FindProgramOnPath("ffmpeg").empty()) {
    std::fprintf(stderr, "bench-CaptureCost: no ffmpeg on PATH; no MP4 rows\n");
    std::filesystem::remove_all(scratch, ignored);
    return 0;
  }
  for (const std::string& preset : presets) {
    const std::string out = scratch + "/" + preset + ".mp4";
    std::remove(out.c_str());
    const TRun capture = Run(prefix + "--duration " + seconds + " --encoder-preset " + preset +
                             " --capture " + out + " 2>/dev/null");
    PrintRow("capture " + preset, capture, draw, FileBytes(out));
  }
  std::filesystem::remove_all(scratch, ignored);
  return 0;
}
