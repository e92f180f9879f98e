// libFuzzer target: the sync loader, then a sequence of queries.
//
// Input: the first 1616 bytes are the file (a shorter input is a short file); every
// following 14-byte record is one query: an operation byte, a track byte, then DemoTime,
// attack and release as little-endian floats, any bit pattern (NaN, infinities, time going
// backwards). Positions must stay inside their tables and levels must be numbers >= 0; the
// queries at a time answer as the frame loop's do on a restarted track, and move nothing.
// A file the demo accepts as its track (SyncTrackProblem) reaches part 8, where it ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "time/Sync.h"

namespace {
constexpr size_t FileBytes = 4 * SyncTableLength * sizeof(float);
constexpr size_t QueryBytes = 14;

float ReadFloat(const uint8_t* p) {
  const uint32_t bits =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void Require(bool condition) {
  if (!condition) std::abort();
}

bool InTable(int32_t position) { return position >= 0 && position < SyncTableLength; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSync sync;
  const size_t fileSize = size < FileBytes ? size : FileBytes;
  sync.LoadFromBytes(data, fileSize);
  if (SyncTrackProblem(data, fileSize).empty()) {
    TSync usable = sync;
    DemoTime = std::numeric_limits<float>::infinity();  // past every finite end time
    Require(usable.CurrentPart() == SyncPartCount);
  }
  sync.Restart();
  DemoTime = 0;
  for (size_t offset = fileSize; offset + QueryBytes <= size; offset += QueryBytes) {
    const uint8_t* query = data + offset;
    // Tracks 0 to 4: the three real ones and one invalid number on each side.
    const int32_t track = int32_t(query[1] % 5);
    DemoTime = ReadFloat(query + 2);
    const float attack = ReadFloat(query + 6);
    const float release = ReadFloat(query + 10);
    const TSync before = sync;
    TSync fresh = sync;
    fresh.Restart();
    const int32_t part = fresh.CurrentPart();
    const float freshLevel = fresh.Envelope(track, attack, release);
    Require(sync.PartAt(DemoTime) == part);
    const float level = sync.EnvelopeAt(track, DemoTime, attack, release);
    Require(level == freshLevel);
    sync.PartStart(int32_t(query[1]) - 2);  // any part number, past the table's end too
    sync.PartEnd(int32_t(query[1]) - 2);
    Require(std::memcmp(&before, &sync, sizeof sync) == 0);
    switch (query[0] % 5) {
      case 0: Require(InTable(sync.CurrentPart())); break;
      case 1: {
        const float level = sync.Envelope(track, attack, release);
        Require(level >= 0.0f);
        break;
      }
      case 2: sync.Triggered(track); break;
      case 3: TimeBetween(attack, release); break;
      case 4: sync.Restart(); break;
    }
    Require(InTable(sync.PartIndex));
    for (int t = 1; t <= 3; ++t) Require(InTable(sync.TrackIndex[t]) && InTable(sync.TrackSeen[t]));
  }
  return 0;
}
