// Kivera_Invitro: the main program in three named steps — start-up, one frame, finish.
//
// StartDemo runs start-up in its fixed order (data directory, window, keyboard, clear
// colour and font, the scenes' loading steps, music, sync track, timer). Each frame,
// AdvanceDemoClock sets DemoTime and FrameDelta from the timer, UpdateDemoFrame advances
// the current scene's state, DrawDemoFrame clears, draws the scene of the current sync part
// and the overlay pass, and PresentDemoFrame shows it and polls the keyboard; DemoEnded
// says when Escape, a quit request or part 8 ends the loop. FinishDemo releases the
// keyboard and GL. The live loop, --screenshot, --capture and the benchmarks all use these
// steps. DemoMain is the program: the command line (CommandLine), the offline outputs
// checked (CapturePlan), start-up, the first frame's moment reached (TimeControl), the frame
// loop with the live tools (LiveTools), the outputs closed and the exit code.
// Does not: free what start-up created (it lives until the process ends).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Lumo2.h"
#include "runtime/TimeControl.h"
#include "runtime/PartyScreen.h"
#include "time/Timer.h"

// What start-up needs to know; the command line fills it.
struct TDemoSetup {
  bool showFps = false;
  std::string dataDir;        // empty: "data" here, else next to the executable, else installed
  bool dialogs = true;        // message boxes, where a person can be at the screen
  bool music = true;          // start the sound output and play "music.mp3"
  bool holdEscape = false;    // test aid: an Escape key-down queued before the first frame
  // Offline: the fixed-step clock (frame n at n / its rate); null: the system clock.
  TFixedStepClock* clock = nullptr;
  // --screenshot or --capture: hidden, no display needed, Escape and close requests ignored.
  bool offline = false;
  double musicFrom = 0;       // seconds into the music it starts at
  // --loop and jumps: note what RestartDemo and JumpDemoTo put back in a new GL context.
  bool renewable = false;
  bool checkDisplay = false;  // --display was given: it must name a monitor there is (else 2)
  // --at: after loading, a black and silent picture until this local time; null: at once.
  const TClockTime* startAt = nullptr;
};

// Runs start-up; 0, or the exit code when it cannot go on (1: no window, a model or the
// sync track cannot be read). stepDone, when given, is called after each step with its
// name ("window and GL context", "load Room", ...), in order.
int StartDemo(const TDemoSetup& setup, void (*stepDone)(const char* step) = nullptr);
// True before a frame when the loop must end: Escape down or the window asked to close
// (live runs only), or the sync track past part 7. Sees the DemoTime of the previous frame.
bool DemoEnded();
// The current part's scene advances its state by one frame (no GL).
void UpdateDemoFrame();
// Clears, draws the current part's scene and the overlay pass (with the counter).
void DrawDemoFrame();
// Shows the frame, handles window events, polls the keyboard; offline, steps the clock.
void PresentDemoFrame();
// Releases the keyboard and GL.
void FinishDemo();

// Runs the demo; returns the process exit code (0 done, 1 failure, 2 bad command line).
int DemoMain(int argc, char** argv);
