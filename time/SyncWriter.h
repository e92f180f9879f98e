// SyncWriter: the sync file "music.snc" from its four tables, and their rules.
//
// The file is four blocks of 101 little-endian 32-bit floats (1616 bytes): part end times,
// then event tracks 1 to 3, each table closed by 0.0 and padded with 0.0. Times are DemoTime
// seconds (music time + 0.1). A table holds at most 100 times, each finite and above 0
// (0.0 would end it early), strictly ascending.
// Does not: read sync files (TSync::LoadFromBytes does), or judge the music.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TSyncTables {
  std::vector<float> Parts;                  // end time of part 0, part 1, ...
  std::array<std::vector<float>, 3> Tracks;  // event tracks 1, 2, 3
};

constexpr size_t SyncFileBytes = 1616;
constexpr size_t SyncMaxTimes = 100;

// Empty when the tables can be written; otherwise the first problem, e.g.
// "track 2: time 3 (1.5) is not above the one before it".
std::string CheckSyncTables(const TSyncTables& tables);

// Throws std::invalid_argument with CheckSyncTables' text when the tables break a rule.
std::vector<uint8_t> EncodeSync(const TSyncTables& tables);
