// ScreenshotSeek: what a --screenshot costs with the seek (updates alone up to the frame)
// against drawing every frame from the start (--no-seek, what --screenshot did before).
//
//   build/bench-ScreenshotSeek [DATA_DIR] [T ...]     (default: data, 24 52 92)
//
// Runs the demo offline (SDL_VIDEODRIVER=offscreen, llvmpipe) once per mode and moment and
// prints one tab-separated row per moment: wall seconds of each mode and whether the two
// pictures are the same bytes. Drawing every frame to 92 s takes minutes on a busy machine.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/DemoRuns.h"

namespace {
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

int main(int argc, char** argv) {
  const std::string data = argc > 1 ? argv[1] : "data";
  std::vector<std::string> moments;
  for (int i = 2; i < argc; ++i) moments.push_back(argv[i]);
  if (moments.empty()) moments = {"24", "52", "92"};
  const std::string prefix = DemoCommand(data);
  std::printf("moment_s\tseek_wall_s\tevery_frame_wall_s\tsame_picture\n");
  for (const std::string& t : moments) {
    const std::string seekPng = "/tmp/bench-seek-" + t + ".png";
    const std::string fullPng = "/tmp/bench-full-" + t + ".png";
    const double seek = RunSeconds(prefix + "--screenshot " + t + " " + seekPng);
    const double full = RunSeconds(prefix + "--no-seek --screenshot " + t + " " + fullPng);
    const bool same = !Bytes(seekPng).empty() && Bytes(seekPng) == Bytes(fullPng);
    std::printf("%s\t%.2f\t%.2f\t%s\n", t.c_str(), seek, full, same ? "yes" : "no");
    std::fflush(stdout);
  }
  return 0;
}
