// Sync: the sync track that ties the picture to the music, and the time globals.
//
// "music.snc" holds four tables of 101 little-endian 32-bit floats (1616 bytes): the end
// times of the parts, then event tracks 1 to 3. Times are DemoTime seconds (timer + 0.1).
// The first 0.0 ends a table. The frame loop's queries (CurrentPart, Envelope, Triggered)
// read the global DemoTime through positions that only move forward (Restart resets them);
// the ...At queries answer for any moment, as GNU Rocket's sync_get_val(track, time) does,
// and touch neither the global time nor the positions. A table with no closing 0.0 stops at
// its last entry. Track numbers outside 1..3 read as an empty track (level 0, never
// triggered). The demo plays only a usable track (SyncTrackProblem): LoadUsableFile is its
// way in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int SyncTableLength = 101;
constexpr int32_t SyncPartCount = 8;  // parts 0 to 7: the demo ends as part 8 begins

class TSync {
 public:
  float Parts[SyncTableLength] = {};
  int32_t PartIndex = 0;
  float Tracks[4][SyncTableLength] = {};  // 1..3 used; [0] unused
  int32_t TrackIndex[4] = {};             // 1..3 used
  int32_t TrackSeen[4] = {};              // 1..3 used

  // Reads the four tables from the first 1616 bytes; a short file leaves the rest at 0.0,
  // and no more is read of a longer one. Throws std::runtime_error("Cannot open file
  // <name>") when the file cannot be opened.
  void LoadFromFile(const std::string& fileName);
  // The demo's way in: loads the file only when it is a usable track, reading no more than a
  // track's bytes. Returns "" when loaded, else the reason (SyncTrackProblem's, or "it is
  // larger than 1616 bytes") with the track left as it was. Throws as LoadFromFile.
  std::string LoadUsableFile(const std::string& fileName);
  // Same from bytes already in memory (tests, fuzzing).
  void LoadFromBytes(const uint8_t* bytes, size_t size);
  void Restart();
  // Restart, and forgets which events Triggered has reported: the track as just loaded.
  void Rewind();
  int32_t CurrentPart();
  // Level in [0, 1): rises over attack seconds before each event, falls over release
  // seconds after it; a length of 0 switches its ramp off.
  float Envelope(int32_t track, float attack, float release);
  // True once each time DemoTime has moved past one or more further events.
  bool Triggered(int32_t track);

  // What CurrentPart answers at DemoTime time on a restarted track.
  int32_t PartAt(float time) const;
  // The first DemoTime at which PartAt answers part (0 for part 0); for a part the table does
  // not reach, the end of its last part, where the track stops.
  float PartStart(int32_t part) const;
  // The time part ends (the next one begins); 0.0 past the table's last entry.
  float PartEnd(int32_t part) const;
  // What Envelope answers at DemoTime time on a restarted track.
  float EnvelopeAt(int32_t track, float time, float attack, float release) const;
};

// Why the bytes of a sync file cannot be the demo's track; "" when they can. The one rule,
// for start-up, a reload and sync-build: exactly 1616 bytes; every table keeps the sync
// writer's rules (at most 100 times, each positive and above the one before, closed by
// 0.0); and the part table holds SyncPartCount end times, since the demo ends as part 8
// begins: with fewer it would never end, and more would never be reached.
// E.g. "it is 100 bytes, not 1616", "parts: 7 end times, not 8 (one for each of parts 0 to 7)".
std::string SyncTrackProblem(const uint8_t* bytes, size_t size);

// startTime < DemoTime < stopTime, both strict.
bool TimeBetween(float startTime, float stopTime);

extern float DemoTime;    // seconds: timer reading + 0.1; written only by the frame loop
extern float FrameDelta;  // seconds between the last two frames; written only by the frame loop
extern TSync SyncTrack;   // the program's sync track
