// LiveTools: what a demo maker works with while the demo runs (--dev), and the test aid that
// plays keys into a live run.
//
// HandleDevKeys acts on the keys that went down since the last frame: Space pauses and
// plays, Left/Right jump a second (ten with Shift), PageUp/PageDown to the start of the part
// before or after, Home to the start; each says on stderr where it went. WatchSyncFile looks
// at "music.snc" a few times a second and takes a changed file that is a usable track at the
// same time, or says why not and keeps the old one. PressTestKeys presses --test-keys' keys
// at their times.
// Does not: draw (the time and part in the corner are the overlay pass's).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "runtime/CommandLine.h"

// --dev: "music.snc" as last seen on disk, looked at a few times a second.
struct TSyncWatch {
  std::filesystem::file_time_type writeTime{};
  std::uintmax_t size = 0;
  std::chrono::steady_clock::time_point nextLook{};
  bool seen = false;  // the first look only notes the file start-up read
};


// Reloads "music.snc" when it changed on disk, keeping the current time; a file that
// cannot be used leaves the playing track and says why. The first look only notes the file.
void WatchSyncFile(TSyncWatch& watch);

// --dev keys, acted on when they go down.
struct TDevKeys {
  bool wasDown[256] = {};
  bool Pressed(uint8_t code);
};
void HandleDevKeys(TDevKeys& keys);

// Where --test-keys is: the next key, the one held since the last frame, and the clock.
struct TTestKeyPlayer {
  size_t next = 0;
  bool holding = false;
  TTestKey held;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};


// Each frame: lets go of the key pressed on the frame before, or presses the next whose
// time has come (T s of the steady clock after the first frame; seeks and pauses do not move
// that clock).
void PressTestKeys(const std::vector<TTestKey>& keys, TTestKeyPlayer& player);
