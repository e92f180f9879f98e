/*
 * Validates the four sync tables and packs them into the fixed-size file image. EncodeSync runs
 * CheckSyncTables first, which checks the parts table and then tracks 1 to 3 and stops at the
 * first problem. Only when every table passes does it write each table through PutTable, in that
 * same order.
 */
#include "time/SyncWriter.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
std::string CheckTable(const std::string& name, const std::vector<float>& times) {
  if (times.size() > SyncMaxTimes)
    return name + ": " + std::to_string(times.size()) + " times, at most 100 fit";
  for (size_t i = 0; i < times.size(); ++i) {
    const std::string where = name + ": time " + std::to_string(i + 1) + " (" +
                              std::to_string(times[i]) + ")";
    if (!std::isfinite(times[i]) || times[i] <= 0.0f) return where + " is not a positive number";
    // The test is strict, so a repeated time such as 1.5 after 1.5 is rejected too.
    if (i > 0 && !(times[i] > times[i - 1])) return where + " is not above the one before it";
  }
  return {};
}

void PutTable(std::vector<uint8_t>& out, const std::vector<float>& times) {
  // 101 slots for at most 100 times always leave a 0.0 terminator; 3 times give 3 values and then
  // 98 zeros.
  for (size_t i = 0; i < 101; ++i) {
    const float value = i < times.size() ? times[i] : 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    // Low byte first gives little-endian output whatever the host's byte order.
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(bits >> (8 * b)));
  }
}
}  // namespace

std::string CheckSyncTables(const TSyncTables& tables) {
  std::string problem = CheckTable("parts", tables.Parts);
  // The problem.empty() test stops the loop at the first failing table, so only one message comes
  // back.
  for (size_t track = 0; track < 3 && problem.empty(); ++track)
    problem = CheckTable("track " + std::to_string(track + 1), tables.Tracks[track]);
  return problem;
}

std::vector<uint8_t> EncodeSync(const TSyncTables& tables) {
  const std::string problem = CheckSyncTables(tables);
  if (!problem.empty()) throw std::invalid_argument(problem);
  std::vector<uint8_t> out;
  out.reserve(SyncFileBytes);
  PutTable(out, tables.Parts);
  for (const auto& track : tables.Tracks) PutTable(out, track);
  return out;
}
