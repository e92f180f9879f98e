#include "runtime/TimeControl.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/GLDraw.h"
#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "platform/Console.h"
#include "runtime/DemoScenes.h"
#include "runtime/LumoBASS.h"

namespace {
// A live seek replays the last frames before its target with their GL calls too, so the
// state one frame leaves for the next (the Metafield floor's normal) is in place.
constexpr int64_t LiveFramesReplayedWithGL = 2;
constexpr uint64_t LiveSeekRate = 60;

struct TClockState {
  TETimer* timer = nullptr;               // created by StartDemoClock, never freed
  TFixedStepClock* fixedClock = nullptr;  // offline: what the timer reads
  float timeShift = 0;  // live: seconds added to the timer after a jump or a pause
  int32_t frameCounter = 0;
  TFrameOverlay overlay;
  int32_t music = -1;  // sample slot of "music.mp3"; -1 offline or silent
  // --loop and jumps: what start-up leaves in the GL context beyond what a new window's
  // context is set up with (RenewGLContext): the clear colour, and the texture the last
  // loading step bound.
  GLint startTexture = 0;
  bool drawnSinceRenewal = false;
  bool staleContextReported = false;
  bool jumped = false;      // the next frame is the first after a jump
  bool printJumps = false;  // test aid
};
TClockState state;

uint64_t FixedRate() { return state.fixedClock ? state.fixedClock->PerformanceFrequency() : 60; }

void ReplayFrameUnseen() { DrawFrameUnseen(FrameOverlay()); }

// Live: the next frame's DemoTime follows on from time, its FrameDelta one frame's time (the
// last frame's, or a step of 1/60 s before the first); the music from there when asked.
void ContinueLiveFrom(float time, bool restartMusic) {
  const float lastFrame =
      state.timer->FrameTime > 0 ? state.timer->FrameTime : 1.0f / float(LiveSeekRate);
  state.timer->Update();  // the time the replay took is no frame's delta
  state.timeShift = time - TimeOffset - state.timer->LastTime + state.timer->StartTime;
  state.timer->LastTime -= lastFrame;
  if (restartMusic && state.music >= 0) {
    StopSamples();
    PlaySampleFrom(state.music, 100, 0, double(time) - TimeOffset);
    if (state.overlay.paused) PauseSamples(true);
  }
}

// A GL context as new as start-up's, given what start-up left in its first. False (after a
// line on stderr) when the new context cannot have the picture the frames are drawn into.
bool RenewContext() {
  state.drawnSinceRenewal = false;
  std::string failure;
  if (RenewGLContext(GLWindow, failure)) {
    glClearColor(0, 0, 0, 1);
    glBindTexture(GL_TEXTURE_2D, GLuint(state.startTexture));
  } else if (!failure.empty()) {
    std::fprintf(stderr, "kivera6-invitro: the next loop cannot be drawn: %s\n", failure.c_str());
    return false;
  } else if (!state.staleContextReported) {
    state.staleContextReported = true;
    std::fprintf(stderr, "kivera6-invitro: no new GL context for the next loop; it starts from "
                         "the state the last one left\n");
  }
  return true;
}

// The scenes, the sync track, the overlay state and the clock as start-up left them.
void RewindDemo() {
  ResetDemoScenes();
  ResetOverlayState();
  SyncTrack.Rewind();
  DemoTime = 0;
  FrameDelta = 0;
  state.frameCounter = 0;
  state.overlay.averageFps = 0;
}
}  // namespace

void StartDemoClock(TFixedStepClock* fixedClock, bool renewable, int32_t music) {
  state.fixedClock = fixedClock;
  state.music = music;
  state.timer = new TETimer(fixedClock ? static_cast<TTimerClock&>(*fixedClock) : SystemClock());
  if (renewable) glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.startTexture);
  state.timer->Start();
}

void AdvanceDemoClock() {
  DemoTime = state.timer->Update() + TimeOffset + state.timeShift;
  FrameDelta = state.timer->FrameTime;
  if (state.jumped && state.printJumps)
    std::printf("first frame after a jump: FrameDelta %.4f s\n", double(FrameDelta));
  state.jumped = false;
  ++state.frameCounter;
  state.overlay.averageFps = float(double(state.frameCounter) / double(DemoTime));
}

void StepFixedClock() {
  if (state.fixedClock) state.fixedClock->Step();
}

int32_t DemoFrameCount() { return state.frameCounter; }

TFrameOverlay FrameOverlay() { return state.overlay; }

void ShowInOverlay(bool fps, bool time) {
  state.overlay.showFps = fps;
  state.overlay.showTime = time;
  if (time && !state.overlay.timeFont) {
    state.overlay.textFont = FontBase;
    state.overlay.timeFont = BuildFont("Times new roman", 28, true);
    SetFont(state.overlay.textFont);
  }
}

void NoteFrameDrawn() { state.drawnSinceRenewal = true; }

void PrintJumps(bool print) { state.printJumps = print; }

int64_t FixedFrameAt(uint64_t rate, float time, int64_t limit) {
  TFixedFrames frames(rate);
  int64_t frame = 0;
  while (frame < limit && frames.Next() < time) ++frame;
  return frame;
}

int64_t CountCaptureFrames(int32_t fps, int64_t limit, bool& endsByItself, float* endTime) {
  TFixedFrames clock{uint64_t(fps)};
  int64_t frames = 0;
  endsByItself = false;
  while (frames < limit) {
    const float time = clock.Next();
    if (SyncTrack.PartAt(time) >= EndPart) {
      endsByItself = true;
      if (endTime) *endTime = time;
      break;
    }
    ++frames;
  }
  return frames;
}

int64_t DemoFrameAt(float time) {
  return FixedFrameAt(FixedRate(), time, int64_t(FixedRate()) * LongestSeconds);
}

bool SeekDemoFrame(int64_t frame) {
  for (int64_t n = int64_t(state.fixedClock->Steps()); n < frame; ++n) {
    if (SyncTrack.CurrentPart() >= EndPart || StopRequested()) return false;
    AdvanceDemoClock();
    UpdateDemoScene();
    ReplayFrameUnseen();
    state.fixedClock->Step();
  }
  return true;
}

// What a scene inherits from the frames before it, and so what a jump must put back as a
// run from the start has it:
//
//   scene (parts)    GL state it inherits                     engine state it inherits
//   Credits (0, 1)   start-up's context: clear colour black,  OverlayAngle 0 and the pivot
//                    the last loaded texture bound            as the program starts
//   Centrifuge (2)   the Credits' last frame: the overlay     OverlayAngle 0 (the Credits
//                    pass's render state                      leave it so): an unrotated glow
//   Room (3)         the Centrifuge's: colour material off    the selected light (0)
//                    (the sky is lit with its material),
//                    light 0, sphere mapping off
//   Glowball (4)     the Room's: the overlay pass's state     the selected light (0)
//   Metafield (5)    its own last frame's normal (the first   -
//                    frame: the Glowball's), light 0
//   Final (6, 7)     the Metafield's: colour material left    - (it sets OverlayAngle itself)
//                    on
//
// The scenes' own state (cameras, balls, scroll, random draws) comes from their updates,
// which a jump replays for every frame from the start. The GL state comes from a context as
// new as start-up's, then the GL calls (nothing rasterised) of the last frame of each part
// before the target's, drawn with that frame's scene state, and of the last two frames; the
// overlay and text state is reset with the scenes. Left as it may differ: the driver's own
// state that no call sets (where its immediate-mode vertices go decides how the Metafield's
// quads are split into triangles).
void SeekDemoTime(float time, bool frameAtTime) {
  if (state.drawnSinceRenewal) RenewContext();
  RewindDemo();
  const int64_t target =
      FixedFrameAt(LiveSeekRate, time, int64_t(LiveSeekRate) * LongestSeconds);
  TFixedFrames frames(LiveSeekRate);
  int32_t part = 0;
  for (int64_t n = 0; n < target && part < EndPart; ++n) {
    const float frameTime = frames.Next();
    const int32_t nextPart = SyncTrack.PartAt(frameTime);
    // The frame before was the last of its part: what it leaves, the next part inherits.
    if (n > 0 && nextPart != part && n - 1 < target - LiveFramesReplayedWithGL) ReplayFrameUnseen();
    part = nextPart;
    DemoTime = frameTime;
    FrameDelta = frames.Delta();
    ++state.frameCounter;
    UpdateDemoScene();
    if (n >= target - LiveFramesReplayedWithGL) ReplayFrameUnseen();
  }
  if (!frameAtTime || SyncTrack.PartAt(time) >= EndPart) return;
  // The frame at time itself, one step of the clock after the last replayed.
  frames.Next();
  DemoTime = time;
  FrameDelta = frames.Delta();
  ++state.frameCounter;
  UpdateDemoScene();
}

void JumpDemoTo(float time, bool restartMusic) {
  SeekDemoTime(time, state.overlay.paused);
  state.jumped = true;
  if (!state.fixedClock) {
    ContinueLiveFrom(time, restartMusic);
    return;
  }
  // Offline: the next frame is the clock's frame at time, one frame after the one before it.
  const int64_t frame = DemoFrameAt(time);
  state.fixedClock->MoveTo(uint64_t(std::max<int64_t>(0, frame - 1)));
  state.timer->Update();
  state.fixedClock->MoveTo(uint64_t(frame));
  state.timeShift = 0;
}

void StartLiveAt(float time) {
  SeekDemoTime(time);
  // The music started at start-up from the same moment, so the clock simply runs on.
  state.timer->Update();  // the time the seek took is no frame's delta
  state.timer->LastTime -= 1.0f / float(LiveSeekRate);
  state.timeShift = time - TimeOffset;
  state.jumped = true;
}

void TogglePause() {
  state.overlay.paused = !state.overlay.paused;
  PauseSamples(state.overlay.paused);
  if (!state.overlay.paused) ContinueLiveFrom(DemoTime, false);
}

bool DemoPaused() { return state.overlay.paused; }

bool RestartDemo() {
  RewindDemo();
  // Scenes set what they need by small recipes and inherit the rest from the frames before
  // (lighting, materials, colour tracking, the last normal), and the driver keeps state no
  // call resets (where its immediate-mode vertices go decides how the Metafield's quads are
  // split): a loop draws the first loop's frames only from a context as new as start-up's.
  if (!RenewContext()) return false;
  if (state.fixedClock) state.fixedClock->Rewind();
  state.timer->Start();
  state.timeShift = 0;
  if (state.music >= 0) {
    StopSamples();
    PlaySample(state.music, 100, 0);
    if (state.overlay.paused) PauseSamples(true);
  }
  return true;
}
