/*
 * Checks the sync tables in both directions. EncodeSync turns TSyncTables into a fixed-size byte
 * image, and TSync::LoadFromBytes reads it back. CheckSyncTables and EncodeSync refuse times that
 * would be read wrongly. The built kivera-tool's sync-dump and sync-build commands turn a sync
 * file into text and build the same bytes from it. The tool tests run the program through
 * RunProgram inside a TTempDir and judge it by exit code, output text and the file it writes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/Files.h"
#include "time/Sync.h"
#include "tests/TestSupport.h"
#include "time/SyncWriter.h"

namespace {
// Decodes through TSync::LoadFromBytes, so the checks below see the tables as that reader lays
// them out, not as TSyncTables holds them.
TSync Decoded(const std::vector<uint8_t>& bytes) {
  TSync sync;
  sync.LoadFromBytes(bytes.data(), bytes.size());
  return sync;
}
}  // namespace

// As the asserts show, TSyncTables.Tracks[k] comes back as TSync Tracks[k + 1]: {0.1, 3.85} set in
// Tracks[0] is checked at sync.Tracks[1]. Each table is followed by zeros, so the three-entry
// Parts table reads back with Parts[3] == 0.
TEST(SyncWriter, TablesComeBackThroughTheDemosReaderWithClosingZeros) {
  TSyncTables tables;
  tables.Parts = {15.1f, 22.6f, 30.1f};
  tables.Tracks[0] = {0.1f, 3.85f};
  tables.Tracks[2] = {7.0f};
  std::vector<float> full;
  // Times 0.5, 1.0, ..., 50.0 make 100 positive, strictly rising times, the longest table the
  // checks accept.
  for (int i = 1; i <= 100; ++i) full.push_back(float(i) * 0.5f);
  tables.Tracks[1] = full;

  const std::vector<uint8_t> bytes = EncodeSync(tables);
  ASSERT_EQ(bytes.size(), SyncFileBytes);
  const TSync sync = Decoded(bytes);
  EXPECT_EQ(sync.Parts[0], 15.1f);
  EXPECT_EQ(sync.Parts[2], 30.1f);
  EXPECT_EQ(sync.Parts[3], 0.0f);
  EXPECT_EQ(sync.Tracks[1][1], 3.85f);
  EXPECT_EQ(sync.Tracks[1][2], 0.0f);
  EXPECT_EQ(sync.Tracks[2][99], 50.0f);  // a full table still ends in the 101st slot
  EXPECT_EQ(sync.Tracks[2][100], 0.0f);
  EXPECT_EQ(sync.Tracks[3][0], 7.0f);
  // Every slot after the single time is checked up to SyncTableLength, so no part of the table may
  // be left holding anything but zero.
  for (int i = 1; i < SyncTableLength; ++i) EXPECT_EQ(sync.Tracks[3][i], 0.0f);
}

// Each bad list is tried in all four tables. CheckSyncTables must name the reason in its text, and
// EncodeSync must throw std::invalid_argument for the same input.
TEST(SyncWriter, RefusesTablesTheDemoWouldMisread) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> tooMany(101);
  // Times 1 to 101 are positive and rising, so only the rule on their count can reject them.
  for (size_t i = 0; i < tooMany.size(); ++i) tooMany[i] = float(i + 1);
  const struct {
    const char* what;
    std::vector<float> times;
    const char* message;
  } cases[] = {
      {"a zero would end the table early", {1.0f, 0.0f, 3.0f}, "not a positive number"},
      {"negative time", {-1.0f}, "not a positive number"},
      {"not a number", {1.0f, nan}, "not a positive number"},
      {"infinite", {inf}, "not a positive number"},
      {"equal neighbours", {1.0f, 2.0f, 2.0f}, "not above the one before it"},
      {"descending", {3.0f, 2.0f}, "not above the one before it"},
      {"101 times", tooMany, "at most 100"},
  };
  for (const auto& c : cases) {
    // table 0 stands for Parts; 1 to 3 stand for Tracks[0] to Tracks[2].
    for (int table = 0; table < 4; ++table) {
      TSyncTables tables;
      (table == 0 ? tables.Parts : tables.Tracks[size_t(table - 1)]) = c.times;
      const std::string problem = CheckSyncTables(tables);
      // The message is matched as a substring, so text around it, such as which table and which
      // time, may vary.
      EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << " in table " << table << ": " << problem;
      EXPECT_THROW(EncodeSync(tables), std::invalid_argument) << c.what;
    }
  }
}

// Each time prints as the shortest decimal that reads back as the same float, so the text
// is pleasant to edit (15.1, not 15.1000004), and the text builds back to the same bytes.
TEST(SyncTool, DumpPrintsShortestTimesAndBuildsBackTheSameBytes) {
  const float denormMin = std::numeric_limits<float>::denorm_min();
  const float floatMax = std::numeric_limits<float>::max();
  const struct {
    float time;
    const char* printed;
  } cases[] = {
      {denormMin, "1e-45"},
      {std::numeric_limits<float>::min(), "1.1754944e-38"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {3.85f, "3.85"},
      {15.1f, "15.1"},
      {std::nextafter(15.1f, 16.0f), "15.100001"},
      {31.0374985f, "31.037498"},
      {45.1f, "45.1"},
      {93.85f, "93.85"},
      {16777217.0f, "16777216"},
      {std::nextafter(floatMax, 0.0f), "3.4028233e+38"},
      {floatMax, "3.4028235e+38"},
  };
  TTempDir dir;
  TSyncTables tables;
  // Eight part times, because sync-build refuses a text whose parts table has any other count (see
  // BuildReportsTheFaultAndWritesNothing). All the times under test go into Tracks[0], in the
  // rising order of the case list. 16777217.0f cannot be held by a float and rounds to 16777216.
  tables.Parts = {15.1f, 22.6f, 30.1f, 45.1f, 60.1f, 75.1f, 90.1f, 93.85f};
  for (const auto& c : cases) tables.Tracks[0].push_back(c.time);
  WriteBytes(dir / "in.snc", EncodeSync(tables));

  const TProcessResult dump = RunProgram(ProgramPath("kivera-tool"), {"sync-dump", dir / "in.snc"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  for (const auto& c : cases) {
    // Each time must stand alone on its own line, indented by two spaces. The newlines on both
    // sides stop "0.1" from matching inside a longer number.
    const std::string line = std::string("\n  ") + c.printed + "\n";
    EXPECT_NE(dump.out.find(line), std::string::npos) << c.printed << " missing in\n" << dump.out;
    // The printed text must parse back to exactly the same float, so the shortest form loses no
    // bit.
    EXPECT_EQ(std::strtof(c.printed, nullptr), c.time) << c.printed;
  }
  WriteText(dir / "tables.txt", dump.out);
  const TProcessResult build =
      RunProgram(ProgramPath("kivera-tool"), {"sync-build", dir / "tables.txt", dir / "out.snc"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  // The rebuilt file must match byte for byte, which also covers the closing zeros and the
  // untouched tables.
  EXPECT_EQ(ReadBytes(dir / "out.snc"), ReadBytes(dir / "in.snc"));
}

// sync-dump reads the first 1616 bytes of a file of any length, and any positive time,
// subnormal ones included: the dump of such a file builds back to those bytes, and says
// why the demo refuses the file it came from.
TEST(SyncTool, DumpOfAnyFileBuildsBack) {
  TTempDir dir;
  TSyncTables tables;
  // The two smallest part times are subnormal. EncodeSync accepts them, and the dump must print
  // them so that they build back.
  tables.Parts = {std::numeric_limits<float>::denorm_min(), 1e-40f, 22.6f, 23, 24, 25, 26, 27};
  tables.Tracks[2] = {std::numeric_limits<float>::denorm_min()};
  const std::vector<uint8_t> encoded = EncodeSync(tables);
  std::vector<uint8_t> large = encoded;
  large.resize(size_t(10) << 20, 0x5A);  // 10 MB, the rest ignored
  WriteBytes(dir / "in.snc", large);

  const TProcessResult dump = RunProgram(ProgramPath("kivera-tool"), {"sync-dump", dir / "in.snc"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  // The refusal reason appears as a '#' line, so sync-build must skip such lines when it reads the
  // dump back.
  EXPECT_NE(dump.out.find("# the demo refuses this file: it is larger than 1616 bytes"), std::string::npos)
      << dump.out;
  WriteText(dir / "tables.txt", dump.out);
  const TProcessResult build =
      RunProgram(ProgramPath("kivera-tool"), {"sync-build", dir / "tables.txt", dir / "out.snc"});
  ASSERT_EQ(build.exitCode, 0) << build.err << dump.out;
  // Only the first SyncFileBytes bytes take part in the round trip, so out.snc equals the
  // encoding, not the 10 MB input.
  EXPECT_EQ(ReadBytes(dir / "out.snc"), encoded);
}

// Each bad text must end with exit code 2 and a message naming the table and time, or the file and
// line. It must also leave no out.snc behind.
TEST(SyncTool, BuildReportsTheFaultAndWritesNothing) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"parts\n10\n5\n", "parts: time 2"},
      {"track 2\n1.0\nsoon\n", "tables.txt:3: 'soon'"},
      {"4.0\n", "a time before any table name"},
      {"track 1\n1\ntrack 1\n2\n", "appears twice"},
      {"track 3\n0\n", "track 3: time 1"},
      // Tracks the demo would never end on.
      {"parts\n1\n2\n3\n4\n5\n6\n7\n", "parts: 7 end times, not 8 (one for each of parts 0 to 7)"},
      {"track 1\n1.5\n", "parts: 0 end times, not 8"},
      {"parts\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", "parts: 9 end times, not 8"},
  };
  // Each case gets a fresh directory, so an out.snc left by one case cannot hide a later case that
  // writes one.
  for (const auto& c : cases) {
    TTempDir dir;
    WriteText(dir / "tables.txt", c.text);
    const TProcessResult build =
        RunProgram(ProgramPath("kivera-tool"), {"sync-build", dir / "tables.txt", dir / "out.snc"});
    EXPECT_EQ(build.exitCode, 2) << c.text;
    EXPECT_NE(build.err.find(c.message), std::string::npos) << c.text << " gave: " << build.err;
    EXPECT_FALSE(FileExists(dir / "out.snc")) << c.text;
  }
}

TEST(SyncTool, BuildAcceptsCommentsMissingTablesAndAByteOrderMark) {
  TTempDir dir;
  // The text starts with a UTF-8 byte order mark and has '#' comments after a name and a time,
  // indentation and a blank line. It ends after track 1, so tracks 2 and 3 are absent and must
  // come back as zeros.
  WriteText(dir / "tables.txt", "\xEF\xBB\xBFparts  # retimed by hand\n  12.5   # intro\n\n  20\n"
                                "21\n22\n23\n24\n25\n26\ntrack 1\n  1.5\n");
  const TProcessResult build =
      RunProgram(ProgramPath("kivera-tool"), {"sync-build", dir / "tables.txt", dir / "out.snc"});
  ASSERT_EQ(build.exitCode, 0) << build.err;
  const TSync sync = Decoded(ReadBytes(dir / "out.snc"));
  EXPECT_EQ(sync.Parts[0], 12.5f);
  EXPECT_EQ(sync.Parts[1], 20.0f);
  EXPECT_EQ(sync.Parts[7], 26.0f);
  EXPECT_EQ(sync.Parts[8], 0.0f);
  EXPECT_EQ(sync.Tracks[1][0], 1.5f);
  EXPECT_EQ(sync.Tracks[2][0], 0.0f);
  EXPECT_EQ(sync.Tracks[3][0], 0.0f);
}
