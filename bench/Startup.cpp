// Startup: the demo's start-up sequence step by step, from process start to the first
// frame shown, with the generated data.
//
//   build/bench-Startup [DATA_DIR]     (needs a display, Xvfb will do; SDL_AUDIODRIVER=dummy
//                                       is fine: the music is still decoded as live)
//
// Runs the steps in the frame loop's order with the same calls as the demo (visible
// 800x600 window, no vsync) and prints one tab-separated row per step: wall-clock and
// process CPU milliseconds. "process start to main" is the time from the kernel starting
// the process (10 ms resolution) to main: loading the shared libraries and static set-up.
#include <GL/gl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/LMO2_2D.h"
#include "platform/LMIKeyboard.h"
#include "platform/Lumo2.h"
#include "runtime/DemoScenes.h"
#include "runtime/Kivera_Invitro.h"
#include "runtime/LumoBASS.h"
#include "time/Sync.h"
#include "time/Timer.h"
#include "scenes/Centrifuge3.h"
#include "scenes/Creds.h"
#include "scenes/Final.h"
#include "scenes/Glowball.h"
#include "scenes/Metafield.h"
#include "scenes/Room.h"
#include "scenes/SharedResources.h"

namespace {
double ClockMs(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds since the kernel started this process; -1 when /proc cannot tell.
double SinceProcessStartMs() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t afterName = text.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(text.substr(afterName + 2));
  std::string field;
  // Field 22 (starttime) is the 20th after the name: state is field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  const double ticks = std::strtod(field.c_str(), nullptr);
  return ClockMs(CLOCK_BOOTTIME) - ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double stepWall = 0, stepCpu = 0, totalWall = 0, totalCpu = 0;

void BeginStep() {
  stepWall = ClockMs(CLOCK_MONOTONIC);
  stepCpu = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
}

void EndStep(const char* name) {
  const double wall = ClockMs(CLOCK_MONOTONIC) - stepWall;
  const double cpu = ClockMs(CLOCK_PROCESS_CPUTIME_ID) - stepCpu;
  totalWall += wall;
  totalCpu += cpu;
  std::printf("%s\t%.2f\t%.2f\n", name, wall, cpu);
  std::fflush(stdout);
}

template <typename TStep>
void Step(const char* name, TStep step) {
  BeginStep();
  step();
  EndStep(name);
}
}  // namespace

int main(int argc, char** argv) {
  const double beforeMain = SinceProcessStartMs();
  const double cpuBeforeMain = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
  std::printf("step\twall_ms\tcpu_ms\n");
  std::printf("process start to main\t%.2f\t%.2f\n", beforeMain, cpuBeforeMain);
  totalWall = beforeMain;
  totalCpu = cpuBeforeMain;

  const char* dataDir = argc > 1 ? argv[1] : "data";
  if (chdir(dataDir) != 0) {
    std::fprintf(stderr, "Startup: no directory %s\n", dataDir);
    return 1;
  }
  WindowOptions.ForceWindowed = true;
  WindowOptions.Vsync = false;
  TGLWindow window;
  Step("window and GL context", [&] {
    LoadGL();
    window = SetupGLWindow(800, 600, 32, true, "Startup");
    glFinish();
  });
  if (!window.RC) return 1;
  Step("keyboard, clear colour, font", [&] {
    InitKeyboard(window, false);
    glClearColor(0, 0, 0, 1);
    SetFont(BuildFont("Times new roman", 12, false));
  });
  // The loading steps in the demo's order (LoadDemoScenes); glFinish puts the texture
  // uploads into the step that made them.
  const struct {
    const char* name;
    void (*load)();
  } scenes[] = {{"load shared resources", LoadSharedResources}, {"load Room", LoadRoom},
                {"load Centrifuge", LoadCentrifuge},           {"load Credits", LoadCredits},
                {"load Glowball", LoadGlowball},               {"load Final", LoadFinal},
                {"load Metafield", LoadMetafield}};
  for (const auto& scene : scenes)
    Step(scene.name, [&] {
      scene.load();
      glFinish();
    });
  Step("sound output, decode and start music.mp3", [&] {
    InitSound(window.Handle);
    PlaySample(LoadSample("music.mp3"), 100, 0);
  });
  Step("sync track", [&] {
    SyncTrack.LoadFromFile("music.snc");
    SyncTrack.Restart();
  });
  Step("first frame (drawn and presented)", [&] {
    TETimer timer;
    timer.Start();
    DemoTime = timer.Update() + TimeOffset;
    FrameDelta = timer.FrameTime;
    ClearFrame();
    DrawDemoScene();
    BeginOverlayPass();
    EndOverlayPass();
    SwapAndPump(window);
    glFinish();
  });
  std::printf("total\t%.2f\t%.2f\n", totalWall, totalCpu);
  UnloadGL();
  return 0;
}
