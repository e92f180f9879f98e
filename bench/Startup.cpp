// Startup: the demo's start-up sequence step by step, from process start to the first
// frame shown, with the generated data.
//
//   build/bench-Startup [DATA_DIR]     (needs a display, Xvfb will do; SDL_AUDIODRIVER=dummy
//                                       is fine: the music is still decoded as live)
//
// Runs the demo's own start-up (StartDemo, with a visible 800x600 window and no vsync) and
// its first frame, and prints one tab-separated row per start-up step: wall-clock and
// process CPU milliseconds; glFinish puts the texture uploads into the step that made them. "process start to main" is the time from the kernel starting
// the process (10 ms resolution) to main: loading the shared libraries and static set-up.
#include <GL/gl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Lumo2.h"
#include "runtime/Kivera_Invitro.h"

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

// Called by start-up after each of its steps.
void StepDone(const char* name) {
  glFinish();
  EndStep(name);
  BeginStep();
}
}  // namespace

int main(int argc, char** argv) {
  const double beforeMain = SinceProcessStartMs();
  const double cpuBeforeMain = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
  std::printf("step\twall_ms\tcpu_ms\n");
  std::printf("process start to main\t%.2f\t%.2f\n", beforeMain, cpuBeforeMain);
  totalWall = beforeMain;
  totalCpu = cpuBeforeMain;

  TWindowOptions window;
  window.ForceWindowed = true;
  window.Vsync = false;
  SetWindowOptions(window);
  TDemoSetup setup;
  setup.dataDir = argc > 1 ? argv[1] : "data";
  setup.dialogs = false;
  BeginStep();
  if (StartDemo(setup, StepDone) != 0) return 1;
  AdvanceDemoClock();
  UpdateDemoFrame();
  DrawDemoFrame();
  PresentDemoFrame();
  glFinish();
  EndStep("first frame (drawn and presented)");
  std::printf("total\t%.2f\t%.2f\n", totalWall, totalCpu);
  FinishDemo();
  return 0;
}
