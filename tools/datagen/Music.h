// Music: the demo's track, composed, played and mastered by code, with its sync tables.
//
// At the invitation's tempo and in its key (Kivera 6: 128 beats per minute in A minor),
// eight sections that the demo's eight parts follow (bars: 8 intro, 4 build, 4 drive,
// 8 drive with lead, 8 breakdown and rise, 8 peak, 8 outro, 2 held chord; extra 4-bar
// blocks go to the room's drive and the peak in turn). The music seed varies the theme's
// notes and the drums; seed 0 plays them as written. The sync tables come from the same arrangement: part ends,
// track 1 the accents (crash or impact on the beat), track 2 the backbeat claps, track 3
// the chord changes; all in DemoTime seconds (music time + 0.1).
// Mastered to about -14 LUFS integrated (as decoded) with sample peaks at most -2 dBFS, leaving room
// for the encoder's overshoot below -1 dBFS.
// Does not: encode (Mp3Writer does) or use any clock or unseeded randomness.
#pragma once

#include <vector>

#include "time/SyncWriter.h"
#include "tools/datagen/Config.h"

constexpr int MusicSampleRate = 44100;
constexpr double SyncTimeOffset = 0.1;  // DemoTime = music time + 0.1

struct TMusic {
  std::vector<float> Left, Right;  // samples in [-1, 1]
  TSyncTables Sync;
  double LoudnessLufs = 0;   // integrated, after mastering
  double PeakDb = 0;         // sample peak, after mastering
};

TMusic ComposeMusic(const TInvitation& invitation);
