#include "time/Sync.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/Files.h"
#include "time/SyncWriter.h"

float DemoTime = 0;
float FrameDelta = 0;
TSync SyncTrack;

namespace {
constexpr size_t TableBytes = SyncTableLength * sizeof(float);  // 404

// Moves position forward past every entry passed at time. A table without its closing
// 0.0 stops at the last entry instead of running off the end.
void Advance(const float (&table)[SyncTableLength], int32_t& position, float time) {
  while (position < SyncTableLength - 1 && table[position] < time && table[position] != 0.0f)
    ++position;
}

int32_t PositionAt(const float (&table)[SyncTableLength], float time) {
  int32_t position = 0;
  Advance(table, position, time);
  return position;
}

// Level in [0, 1) at now, with the event table at position.
float LevelAt(const float (&table)[SyncTableLength], int32_t position, double now, float attack,
              float release) {
  const double next = table[position];
  const double previous = position > 0 ? table[position - 1] : 0.0;
  // A zero length divides to -inf or NaN, which fails the test below and switches that
  // ramp off; the rising ramp wins where both apply.
  double level = -1.0;
  if (now < next) level = (now + attack - next) / attack;
  if (!(level >= 0.0)) level = (previous + release - now) / release;
  if (!(level >= 0.0)) level = 0.0;
  return float(level);
}

bool ValidTrack(int32_t track) { return track >= 1 && track <= 3; }

// Little-endian on disk, whatever the host.
void DecodeTable(const uint8_t* bytes, size_t available, float (&table)[SyncTableLength]) {
  for (int i = 0; i < SyncTableLength; ++i) {
    const size_t offset = size_t(i) * 4;
    if (offset + 4 > available) {
      table[i] = 0.0f;
      continue;
    }
    const uint32_t bits = uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                          uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
    std::memcpy(&table[i], &bits, 4);
  }
}

// The times of a table up to its closing 0.0 (all 101 when it has none).
std::vector<float> Times(const float (&table)[SyncTableLength]) {
  std::vector<float> times;
  for (int i = 0; i < SyncTableLength && table[i] != 0.0f; ++i) times.push_back(table[i]);
  return times;
}

// Up to limit bytes of the file: however long it is, no more is read or allocated.
std::vector<uint8_t> ReadStart(const std::string& fileName, size_t limit) {
  std::FILE* file = OpenRegularFile(fileName);
  if (!file) throw std::runtime_error("Cannot open file " + fileName);
  std::vector<uint8_t> bytes(limit);
  bytes.resize(std::fread(bytes.data(), 1, limit, file));
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw std::runtime_error("Cannot open file " + fileName);
  return bytes;
}
}  // namespace

void TSync::LoadFromFile(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadStart(fileName, SyncFileBytes);
  LoadFromBytes(bytes.data(), bytes.size());
}

std::string TSync::LoadUsableFile(const std::string& fileName) {
  // One byte more than a track tells a longer file from a whole one.
  const std::vector<uint8_t> bytes = ReadStart(fileName, SyncFileBytes + 1);
  if (bytes.size() > SyncFileBytes)
    return "it is larger than " + std::to_string(SyncFileBytes) + " bytes";
  const std::string problem = SyncTrackProblem(bytes.data(), bytes.size());
  if (problem.empty()) LoadFromBytes(bytes.data(), bytes.size());
  return problem;
}

std::string SyncTrackProblem(const uint8_t* bytes, size_t size) {
  if (size != SyncFileBytes)
    return "it is " + std::to_string(size) + " bytes, not " + std::to_string(SyncFileBytes);
  TSync track;
  track.LoadFromBytes(bytes, size);
  TSyncTables tables;
  tables.Parts = Times(track.Parts);
  for (int t = 1; t <= 3; ++t) tables.Tracks[size_t(t - 1)] = Times(track.Tracks[t]);
  const std::string problem = CheckSyncTables(tables);
  if (!problem.empty()) return problem;
  if (tables.Parts.size() != size_t(SyncPartCount))
    return "parts: " + std::to_string(tables.Parts.size()) + " end times, not " +
           std::to_string(SyncPartCount) + " (one for each of parts 0 to " +
           std::to_string(SyncPartCount - 1) + ")";
  return {};
}

void TSync::LoadFromBytes(const uint8_t* bytes, size_t size) {
  // A short file leaves the rest of the tables at 0.0, which ends them.
  auto slice = [&](int block, float (&table)[SyncTableLength]) {
    const size_t start = size_t(block) * TableBytes;
    DecodeTable(bytes + (start < size ? start : size), start < size ? size - start : 0, table);
  };
  slice(0, Parts);
  for (int track = 1; track <= 3; ++track) slice(track, Tracks[track]);
}

void TSync::Restart() {
  PartIndex = 0;
  for (int track = 1; track <= 3; ++track) TrackIndex[track] = 0;
}

void TSync::Rewind() {
  Restart();
  for (int track = 1; track <= 3; ++track) TrackSeen[track] = 0;
}

int32_t TSync::CurrentPart() {
  Advance(Parts, PartIndex, DemoTime);
  return PartIndex;
}

float TSync::Envelope(int32_t track, float attack, float release) {
  if (!ValidTrack(track)) return 0.0f;
  Advance(Tracks[track], TrackIndex[track], DemoTime);
  return LevelAt(Tracks[track], TrackIndex[track], DemoTime, attack, release);
}

bool TSync::Triggered(int32_t track) {
  if (!ValidTrack(track)) return false;
  Advance(Tracks[track], TrackIndex[track], DemoTime);
  if (TrackIndex[track] == TrackSeen[track]) return false;
  TrackSeen[track] = TrackIndex[track];
  return true;
}

int32_t TSync::PartAt(float time) const { return PositionAt(Parts, time); }

float TSync::PartStart(int32_t part) const {
  if (part <= 0) return 0;
  // The first float above the end of the part before: PartAt answers part from there on.
  int32_t before = std::min(part, int32_t(SyncTableLength - 1)) - 1;
  while (before > 0 && Parts[before] == 0.0f) --before;
  return std::nextafter(Parts[before], INFINITY);
}

float TSync::PartEnd(int32_t part) const {
  return part >= 0 && part < SyncTableLength ? Parts[part] : 0.0f;
}

float TSync::EnvelopeAt(int32_t track, float time, float attack, float release) const {
  if (!ValidTrack(track)) return 0.0f;
  return LevelAt(Tracks[track], PositionAt(Tracks[track], time), time, attack, release);
}

bool TimeBetween(float startTime, float stopTime) {
  return startTime < DemoTime && DemoTime < stopTime;
}
