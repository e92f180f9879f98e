// sync-dump and sync-build: the sync track as editable text and back.
//
// Text format: a table header line ("parts", "track 1", "track 2", "track 3"), then one
// time per line in DemoTime seconds; "#" starts a comment; blank lines and a UTF-8
// byte-order mark are ignored. Tables left out are empty. Times print as the shortest decimal
// that reads back as the same 32-bit float (15.1, not 15.1000004), pleasant to edit, and dump
// then build reproduces the file byte for byte. sync-build writes only a track the demo can
// use (SyncTrackProblem): exit 2 for a text that breaks a rule, 1 when a file cannot be read
// or written.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "time/Sync.h"
#include "time/SyncWriter.h"
#include "tools/kivera-tool/KiveraTool.h"

namespace {
const char* const TableNames[4] = {"parts", "track 1", "track 2", "track 3"};

void PrintTable(const char* name, const float (&table)[SyncTableLength], const char* what) {
  std::printf("%s\n", name);
  int count = 0;
  while (count < SyncTableLength && table[count] != 0.0f) ++count;
  for (int i = 0; i < count; ++i) {
    char number[32];
    const std::to_chars_result printed = std::to_chars(number, number + sizeof number, table[i]);
    std::printf("  %.*s", int(printed.ptr - number), number);
    if (what) std::printf("  # %s %d", what, i);
    if (i > 0 && !(table[i] > table[i - 1])) std::printf("  # not ascending");
    std::printf("\n");
  }
  if (count == SyncTableLength) std::printf("  # no closing 0.0: the demo stops at the last entry\n");
  std::printf("\n");
}

int SyncDump(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kivera-tool sync-dump FILE.snc\n");
    return 2;
  }
  // The tables are in the first 1616 bytes; one more says the file is longer than a track,
  // and no more is read whatever its length.
  std::FILE* file = OpenRegularFile(argv[1]);
  if (!file) {
    std::fprintf(stderr, "sync-dump: cannot read %s: %s\n", argv[1], FileErrorText(errno).c_str());
    return 1;
  }
  std::vector<uint8_t> bytes(SyncFileBytes + 1);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    std::fprintf(stderr, "sync-dump: cannot read %s\n", argv[1]);
    return 1;
  }
  const bool longer = bytes.size() > SyncFileBytes;
  if (longer) bytes.resize(SyncFileBytes);
  TSync sync;
  sync.LoadFromBytes(bytes.data(), bytes.size());
  std::printf("# %s: times in DemoTime seconds (music time + 0.1)\n", argv[1]);
  if (bytes.size() < SyncFileBytes)
    std::printf("# shorter than %zu bytes: the missing entries read as 0.0\n", SyncFileBytes);
  const std::string problem = longer ? "it is larger than " + std::to_string(SyncFileBytes) + " bytes"
                                     : SyncTrackProblem(bytes.data(), bytes.size());
  if (!problem.empty()) std::printf("# the demo refuses this file: %s\n", problem.c_str());
  PrintTable(TableNames[0], sync.Parts, "end of part");
  for (int track = 1; track <= 3; ++track) PrintTable(TableNames[track], sync.Tracks[track], nullptr);
  return 0;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

int SyncBuild(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kivera-tool sync-build TEXT OUT.snc\n");
    return 2;
  }
  std::vector<uint8_t> text;
  if (!ReadFileBytes(argv[1], text, 1 << 20)) {
    std::fprintf(stderr, "sync-build: cannot read %s: %s\n", argv[1], FileErrorText(errno).c_str());
    return 1;
  }
  TSyncTables tables;
  std::vector<float>* current = nullptr;
  bool seen[4] = {};
  size_t lineNumber = 0, start = 0;
  const std::string all(text.begin(), text.end());
  // Editors on some systems start UTF-8 text with a byte-order mark.
  if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    line = Trim(line);
    if (line.empty()) continue;
    int header = -1;
    for (int i = 0; i < 4; ++i)
      if (line == TableNames[i]) header = i;
    if (header >= 0) {
      if (seen[header]) {
        std::fprintf(stderr, "sync-build: %s:%zu: '%s' appears twice\n", argv[1], lineNumber, line.c_str());
        return 2;
      }
      seen[header] = true;
      current = header == 0 ? &tables.Parts : &tables.Tracks[size_t(header - 1)];
      continue;
    }
    errno = 0;
    char* rest = nullptr;
    const float value = std::strtof(line.c_str(), &rest);
    // Underflow is no fault: sync-dump prints the tiny times a file can hold as they are.
    const bool overflow = errno == ERANGE && std::isinf(value);
    if (rest == line.c_str() || *rest != '\0' || overflow) {
      std::fprintf(stderr, "sync-build: %s:%zu: '%s' is neither a table name nor a time\n", argv[1], lineNumber,
                   line.c_str());
      return 2;
    }
    if (!current) {
      std::fprintf(stderr, "sync-build: %s:%zu: a time before any table name\n", argv[1], lineNumber);
      return 2;
    }
    current->push_back(value);
  }
  std::string problem = CheckSyncTables(tables);
  std::vector<uint8_t> track;
  if (problem.empty()) {
    track = EncodeSync(tables);
    problem = SyncTrackProblem(track.data(), track.size());
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "sync-build: %s: %s\n", argv[1], problem.c_str());
    return 2;
  }
  if (!WriteFileBytes(argv[2], track)) {
    std::fprintf(stderr, "sync-build: cannot write %s: %s\n", argv[2], FileErrorText(errno).c_str());
    return 1;
  }
  return 0;
}

const TToolCommand DumpCommand("sync-dump", "FILE.snc          the four sync tables as text", SyncDump);
const TToolCommand BuildCommand("sync-build", "TEXT OUT.snc      write a sync file from that text", SyncBuild);
}  // namespace
