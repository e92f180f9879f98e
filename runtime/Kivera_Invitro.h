// Kivera_Invitro: the main program in three named steps — start-up, one frame, finish.
//
// StartDemo runs start-up in its fixed order (data directory, window, keyboard, clear
// colour and font, the scenes' loading steps, music, sync track, timer). Each frame,
// AdvanceDemoClock sets DemoTime and FrameDelta from the timer, UpdateDemoFrame advances
// the current scene's state, DrawDemoFrame clears, draws the scene of the current sync part
// and the overlay pass, and PresentDemoFrame shows it and polls the keyboard; DemoEnded
// says when Escape, a quit request or part 8 ends the loop. FinishDemo releases the
// keyboard and GL. The live loop, --screenshot, --capture and the benchmarks all use these
// steps. An offline seek replays every frame from the start without rasterising it, so the
// frame it lands on is the one a run from the start draws. Options are listed by --help.
// Does not: free what start-up created (it lives until the process ends).
#pragma once

#include <cstdint>
#include <string>

#include "platform/Lumo2.h"
#include "time/Timer.h"

constexpr float TimeOffset = 0.1f;  // seconds added to every timer reading

extern TGLWindow MainWindow;  // the record window creation returned
extern TETimer* DemoTimer;    // the frame clock; created when loading is finished
extern float AverageFps;      // frames begun / DemoTime
extern bool ShowFps;          // first argument was exactly "-fps"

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
  bool loop = false;          // note what RestartDemo must put back in a new GL context
};

// Runs start-up; 0, or the exit code when it cannot go on (1: no window, a model or the
// sync track cannot be read). stepDone, when given, is called after each step with its
// name ("window and GL context", "load Room", ...), in order.
int StartDemo(const TDemoSetup& setup, void (*stepDone)(const char* step) = nullptr);
// True before a frame when the loop must end: Escape down or the window asked to close
// (live runs only), or the sync track past part 7. Sees the DemoTime of the previous frame.
bool DemoEnded();
// DemoTime := timer + TimeOffset, FrameDelta := the timer's frame time; counts the frame.
void AdvanceDemoClock();
// The current part's scene advances its state by one frame (no GL).
void UpdateDemoFrame();
// Clears, draws the current part's scene and the overlay pass (with the counter).
void DrawDemoFrame();
// Shows the frame, handles window events, polls the keyboard; offline, steps the clock.
void PresentDemoFrame();

// Offline: the index (from 0) of the first frame whose DemoTime is >= time.
int64_t DemoFrameAt(float time);
// Offline: advances to frame `frame` (nothing when already there or past), replaying each
// frame before it, its update and its GL calls with nothing rasterised, so the driver is left
// as a run from the start leaves it; the caller then draws the frame itself as usual.
// False when the demo ends (part 8) first or Ctrl+C / SIGTERM asked to stop.
bool SeekDemoFrame(int64_t frame);
// Live: the scenes and sync track back at the start, then the updates of the frames of the
// 1/60 s clock whose DemoTime is before time (the last two with their GL calls, nothing
// rasterised). Quick, and exact in the scenes' state; the driver's own state may differ.
// The caller moves the clock on.
void SeekDemoTime(float time);
// The whole demo from its start again (--loop): scene state, sync track, random seed,
// timer, music, and a new GL context set up as start-up left its first one. False (after a
// line on stderr) when the new context cannot have the picture the frames are drawn into.
bool RestartDemo();
// Frames begun so far.
int32_t DemoFrameCount();
// Releases the keyboard and GL.
void FinishDemo();

// Runs the demo; returns the process exit code (0 done, 1 failure, 2 bad command line).
int DemoMain(int argc, char** argv);
