/*
 * Three helpers the live loop calls once a frame. WatchSyncFile polls the sync file's write time
 * and size, loads a changed file into a separate TSync and, only when that load succeeds, swaps it
 * into SyncTrack and re-seeks to the current DemoTime through JumpDemoTo. HandleDevKeys turns
 * key-down edges from TDevKeys into a pause toggle or one jump target for JumpDemoTo.
 * PressTestKeys queues key events so that each scripted key is down for exactly one frame.
 */
#include "runtime/LiveTools.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/LMIKeyboard.h"
#include "runtime/TimeControl.h"
#include "time/Sync.h"

void WatchSyncFile(TSyncWatch& watch) {
  namespace fs = std::filesystem;
  const auto now = std::chrono::steady_clock::now();
  // Until nextLook the file system is not touched; the 250 ms step allows at most four looks a
  // second.
  if (now < watch.nextLook) return;
  watch.nextLook = now + std::chrono::milliseconds(250);
  std::error_code error;
  const fs::file_time_type writeTime = fs::last_write_time("music.snc", error);
  const std::uintmax_t size = error ? 0 : fs::file_size("music.snc", error);
  // A change in either write time or size counts; a read error leaves the watch as it was, so the
  // next look tries again.
  if (error || (watch.seen && writeTime == watch.writeTime && size == watch.size)) return;
  const bool first = !watch.seen;
  watch.seen = true;
  watch.writeTime = writeTime;
  watch.size = size;
  if (first) return;
  TSync fresh;
  std::string fault;
  try {
    // The load goes into the fresh track, so a failed or throwing load leaves SyncTrack untouched;
    // an exception's text becomes the fault.
    fault = fresh.LoadUsableFile("music.snc");
  } catch (const std::exception& failure) {
    fault = failure.what();
  }
  if (!fault.empty()) {
    std::fprintf(stderr, "kivera6-invitro: music.snc not reloaded, keeping the old track: %s\n",
                 fault.c_str());
    return;
  }
  // The time is taken before the swap so the re-seek lands where playback was; false keeps the
  // music playing on.
  const float time = DemoTime;
  SyncTrack = fresh;
  JumpDemoTo(time, false);
  std::fprintf(stderr, "kivera6-invitro: music.snc reloaded at %.2f s, part %d\n", double(time),
               int(SyncTrack.PartAt(time)));
}

bool TDevKeys::Pressed(uint8_t code) {
  const bool down = KeyDown(code);
  // Edge only: wasDown is updated on every call, so a held key reports true once.
  const bool pressed = down && !wasDown[code];
  wasDown[code] = down;
  return pressed;
}

void HandleDevKeys(TDevKeys& keys) {
  constexpr uint8_t Space = 0x39, LeftShift = 0x2A, RightShift = 0x36, Home = 0xC7,
                    PageUp = 0xC9, Left = 0xCB, Right = 0xCD, PageDown = 0xD1;
  const float step = KeyDown(LeftShift) || KeyDown(RightShift) ? 10.0f : 1.0f;
  const float now = DemoTime;
  const int32_t part = SyncTrack.CurrentPart();
  float target = -1;
  // Every key is read each frame so that none is taken as pressed later.
  const bool space = keys.Pressed(Space), home = keys.Pressed(Home), left = keys.Pressed(Left),
             right = keys.Pressed(Right), up = keys.Pressed(PageUp), down = keys.Pressed(PageDown);
  if (space) {
    TogglePause();
    std::fprintf(stderr, "kivera6-invitro: %s %.2f s\n", DemoPaused() ? "paused at" : "playing from",
                 double(now));
  }
  // Later keys override earlier ones in the same frame: Home with Right jumps to now + step.
  if (home) target = 0;
  if (left) target = std::max(0.0f, now - step);
  if (right) target = now + step;
  if (up) target = SyncTrack.PartStart(std::max(0, part - 1));
  if (down) target = SyncTrack.PartStart(part + 1);
  if (target < 0) return;
  // Home's 0 becomes TimeOffset (0.1 s), the earliest DemoTime the timer gives.
  target = std::max(target, TimeOffset);
  JumpDemoTo(target, true);
  std::fprintf(stderr, "kivera6-invitro: at %.2f s, part %d\n", double(target),
               int(SyncTrack.PartAt(target)));
}

void PressTestKeys(const std::vector<TTestKey>& keys, TTestKeyPlayer& player) {
  constexpr uint8_t LeftShift = 0x2A;
  // The key pressed last frame is released first, so two keys due together go down on alternate
  // frames.
  if (player.holding) {
    PushKeyEvent(player.held.code, false);
    if (player.held.shift) PushKeyEvent(LeftShift, false);
    player.holding = false;
    return;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - player.start).count();
  if (player.next >= keys.size() || seconds < keys[player.next].at) return;
  player.held = keys[player.next++];
  // Shift goes down before the key and comes up after it.
  if (player.held.shift) PushKeyEvent(LeftShift, true);
  PushKeyEvent(player.held.code, true);
  player.holding = true;
}
