// Kivera_Invitro: the main program — start-up, the frame loop, shutdown.
//
// Start-up runs in a fixed order (data directory, window, keyboard, font, scene loading,
// music, sync track, timer); then each frame sets DemoTime and FrameDelta, clears, draws
// the scene of the current sync part, draws the overlay and presents, until Escape, a quit
// request or part 8. Options are listed by --help.
// Does not: free what start-up created (it lives until the process ends).
#pragma once

#include <cstdint>

#include "platform/Lumo2.h"
#include "time/Timer.h"

constexpr float TimeOffset = 0.1f;  // seconds added to every timer reading

extern TGLWindow MainWindow;  // the record window creation returned
extern TETimer* DemoTimer;    // the frame clock; created when loading is finished
extern float AverageFps;      // frames begun / DemoTime
extern bool ShowFps;          // first argument was exactly "-fps"

// Runs the demo; returns the process exit code (0 done, 1 failure, 2 bad command line).
int DemoMain(int argc, char** argv);
