// scene_frames: how long each scene takes to draw one 800x600 frame on this machine.
//
//   build/scene_frames [DATA_DIR] [FRAMES]
//
// Loads every scene as the demo does, then for each sync part draws FRAMES consecutive
// frames (1/60 s apart, from the part's start) and reports the time per frame, measured
// from before ClearFrame to after glFinish (so the GPU work, software or not, is counted).
// Presenting to the screen is not included.
#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "runtime/DemoScenes.h"
#include "runtime/Random.h"
#include "runtime/Sync.h"

namespace {
const char* const SceneNames[8] = {"Credits (part 0)", "Credits (part 1)", "Centrifuge",
                                   "Room",             "Glowball",         "Metafield",
                                   "Final (part 6)",   "Final (part 7)"};
}  // namespace

int main(int argc, char** argv) {
  const char* dataDir = argc > 1 ? argv[1] : "data";
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 120;
  if (chdir(dataDir) != 0) {
    std::fprintf(stderr, "scene_frames: no directory %s\n", dataDir);
    return 1;
  }
  WindowOptions.Hidden = true;
  WindowOptions.Vsync = false;
  LoadGL();
  const TGLWindow window = SetupGLWindow(800, 600, 32, false, "scene_frames");
  if (!window.RC) return 1;
  glClearColor(0, 0, 0, 1);
  SetFont(BuildFont("Times new roman", 12, false));
  SetFixedRandomSeed(1);
  LoadDemoScenes();
  SyncTrack.LoadFromFile("music.snc");
  SyncTrack.Restart();

  std::printf("%-18s %8s %8s %8s %8s\n", "scene", "frames", "mean ms", "median", "max");
  const float step = 1.0f / 60;
  for (int part = 0; part < 8; ++part) {
    const float start = part == 0 ? 0.1f : SyncTrack.Parts[part - 1];
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
      DemoTime = start + step * float(i + 1);
      if (DemoTime > SyncTrack.Parts[part]) break;  // a short part: measure what it has
      FrameDelta = step;
      const auto begun = std::chrono::steady_clock::now();
      ClearFrame();
      DrawDemoScene();
      glFinish();
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun)
              .count());
    }
    if (times.empty()) continue;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : times) sum += t;
    std::printf("%-18s %8zu %8.2f %8.2f %8.2f\n", SceneNames[part], times.size(), sum / times.size(),
                sorted[sorted.size() / 2], sorted.back());
  }
  UnloadGL();
  return 0;
}
