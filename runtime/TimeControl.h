// TimeControl: the demo's clock and every way of moving it: the frame clock, pause, the
// offline seek, the live jump and the restart of --loop.
//
// DemoTime is the timer's reading + TimeOffset (+ the shift a live jump or pause leaves).
// Offline the timer reads a fixed-step clock, frame n at n / rate exactly. Every question
// "which frame of a fixed clock" is answered by stepping TFixedFrames from 0, so it agrees
// with the loop's own float arithmetic. A seek replays every frame before its target (its
// update, and GL calls with nothing rasterised); see SeekDemoTime for what a live jump puts
// back and why.
// Does not: draw or present a frame the viewer sees, or read keys (the program and the live
// tools do).
#pragma once

#include <cstdint>

#include "runtime/FrameDrawing.h"
#include "time/Sync.h"
#include "time/Timer.h"

constexpr float TimeOffset = 0.1f;              // seconds added to every timer reading
constexpr int32_t EndPart = SyncPartCount;      // the demo ends as the track passes part 7
constexpr int64_t LongestSeconds = 3600;        // no capture or seek goes past this

// The frames of a fixed-step clock from 0, as the frame loop's timer reads them.
class TFixedFrames {
 public:
  explicit TFixedFrames(uint64_t rate) : clock_(rate), timer_(clock_) { timer_.Start(); }
  TFixedFrames(const TFixedFrames&) = delete;
  TFixedFrames& operator=(const TFixedFrames&) = delete;
  // The next frame's DemoTime; its FrameDelta is then Delta().
  float Next() {
    const float time = timer_.Update() + TimeOffset;
    clock_.Step();
    return time;
  }
  float Delta() const { return timer_.FrameTime; }

 private:
  TFixedStepClock clock_;
  TETimer timer_;
};

// Start-up's last step: time 0 of the demo. fixedClock: offline, else the system clock.
// renewable: note what a new GL context must be given (--loop, jumps). music: the sample
// slot that jumps and restarts play from, -1 for none.
void StartDemoClock(TFixedStepClock* fixedClock, bool renewable, int32_t music);
// DemoTime := timer + TimeOffset, FrameDelta := the timer's frame time; counts the frame.
void AdvanceDemoClock();
// Offline, after each frame: the fixed clock's next step.
void StepFixedClock();
int32_t DemoFrameCount();  // frames begun so far, those replayed included
// What the overlay pass shows; showFps and showTime as set here.
TFrameOverlay FrameOverlay();
void ShowInOverlay(bool fps, bool time);
// A frame was drawn: the next jump needs a new GL context.
void NoteFrameDrawn();
// Test aid: "first frame after a jump: FrameDelta S s" on stdout.
void PrintJumps(bool print);

// Index of the first frame of the clock at rate whose DemoTime is >= time; limit when none
// is within it.
int64_t FixedFrameAt(uint64_t rate, float time, int64_t limit);
// The frames the loop draws at fps while DemoTime is still before part 8, at most limit.
// endsByItself: part 8 came within the limit; endTime: then the DemoTime of the one black
// frame of part 8, the last the loop draws.
int64_t CountCaptureFrames(int32_t fps, int64_t limit, bool& endsByItself,
                           float* endTime = nullptr);

// Offline: the index of the first frame whose DemoTime is >= time.
int64_t DemoFrameAt(float time);
// Offline: advances to frame `frame` (nothing when already there or past), replaying each
// frame before it, its update and its GL calls with nothing rasterised, so the driver is left
// as a run from the start leaves it; the caller then draws the frame itself as usual.
// False when the demo ends (part 8) first or Ctrl+C / SIGTERM asked to stop.
bool SeekDemoFrame(int64_t frame);
// Live: the scenes, the sync track and the GL state as a run from the start has them before
// the frame at time: the updates of every frame of the 1/60 s clock before time, the GL
// calls (nothing rasterised) of the frames whose state later parts inherit; with
// frameAtTime, the frame at time too (DemoTime = time, FrameDelta one step). Quick, and
// exact in the scenes' and the GL state; the driver's own state may differ. The caller
// moves the clock on.
void SeekDemoTime(float time, bool frameAtTime = false);
// A jump (the --dev keys, a sync reload, a test aid): SeekDemoTime, then the clock moved on
// so the next frame follows time by one frame's time; the music from there when asked.
// Paused, the frame at time is the one shown.
void JumpDemoTo(float time, bool restartMusic);
// --start: a jump to time with the music start-up began there running on.
void StartLiveAt(float time);
// Space: paused or playing again, the music with it; playing goes on from the paused time.
void TogglePause();
bool DemoPaused();
// The whole demo from its start again (--loop): scene state, sync track, overlay state,
// timer, music, and a new GL context set up as start-up left its first one. False (after a
// line on stderr) when the new context cannot have the picture the frames are drawn into.
bool RestartDemo();
