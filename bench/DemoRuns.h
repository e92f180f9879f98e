// DemoRuns: the time-control benchmarks run the built demo as a user would, offline on
// llvmpipe, and time whole runs.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

// The demo's command up to its options: offscreen, software GL, silent, --seed 1, DATA.
inline std::string DemoCommand(const std::string& dataDir) {
  return "LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen '" +
         std::string(KIVERA_SOURCE_DIR) + "/build/kivera6-invitro' --no-dialogs --seed 1 --data '" +
         dataDir + "' ";
}

// Wall seconds of a shell command; -1 when it failed.
inline double RunSeconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return status == 0 ? seconds : -1;
}
