#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include "time/Sync.h"
#include "time/SyncWriter.h"
#include "tests/TestSupport.h"

namespace {
// The file as the sync writer makes it from the tables' times.
std::vector<uint8_t> SyncFile(std::initializer_list<float> parts,
                              std::initializer_list<float> track1 = {},
                              std::initializer_list<float> track2 = {},
                              std::initializer_list<float> track3 = {}) {
  return EncodeSync(TSyncTables{parts, {track1, track2, track3}});
}

TSync Loaded(const std::vector<uint8_t>& bytes) {
  TSync sync;
  sync.LoadFromBytes(bytes.data(), bytes.size());
  sync.Restart();
  return sync;
}

class SyncTrackTest : public ::testing::Test {
 protected:
  void TearDown() override { DemoTime = 0; }
};
}  // namespace

TEST_F(SyncTrackTest, PartBoundaries) {
  TSync sync = Loaded(SyncFile({10.0f, 20.0f}));
  const struct {
    float time;
    int32_t part;
  } cases[] = {{0.0f, 0}, {10.0f, 0}, {10.001f, 1}, {20.0f, 1}, {25.0f, 2}, {1000.0f, 2}};
  for (const auto& c : cases) {
    DemoTime = c.time;
    EXPECT_EQ(sync.CurrentPart(), c.part) << "at " << c.time;
  }
}

TEST_F(SyncTrackTest, PositionsNeverMoveBackUntilRestart) {
  TSync sync = Loaded(SyncFile({10.0f, 20.0f}));
  DemoTime = 15.0f;
  EXPECT_EQ(sync.CurrentPart(), 1);
  DemoTime = 5.0f;
  EXPECT_EQ(sync.CurrentPart(), 1);
  sync.Restart();
  EXPECT_EQ(sync.CurrentPart(), 0);
}

TEST_F(SyncTrackTest, EmptyPartTableStaysInPartZero) {
  TSync sync = Loaded(SyncFile({}));
  for (float time : {0.1f, 50.0f, 1e9f}) {
    DemoTime = time;
    EXPECT_EQ(sync.CurrentPart(), 0);
  }
}

TEST_F(SyncTrackTest, TableWithoutClosingZeroStopsAtLastEntry) {
  // The writer keeps the 101st entry for the closing 0.0; here it holds a time, copied
  // from the first entry of a file whose tables start with that time.
  TSyncTables hundred;
  for (int i = 0; i < 100; ++i) hundred.Parts.push_back(float(i + 1));
  hundred.Tracks[0] = hundred.Parts;
  std::vector<uint8_t> bytes = EncodeSync(hundred);
  const std::vector<uint8_t> last = SyncFile({101.0f}, {101.0f});
  for (size_t table : {0, 1})
    std::copy_n(last.begin() + long(table * 404), 4, bytes.begin() + long(table * 404 + 400));
  TSync sync = Loaded(bytes);
  ASSERT_EQ(sync.Parts[100], 101.0f);
  ASSERT_EQ(sync.Tracks[1][100], 101.0f);
  DemoTime = 1e6f;
  EXPECT_EQ(sync.CurrentPart(), 100);
  EXPECT_EQ(sync.CurrentPart(), 100);
  const float level = sync.Envelope(1, 0.0f, 0.5f);
  EXPECT_EQ(level, 0.0f);
  EXPECT_EQ(sync.TrackIndex[1], 100);
  EXPECT_TRUE(sync.Triggered(1));
  EXPECT_FALSE(sync.Triggered(1));
}

TEST_F(SyncTrackTest, EnvelopeAroundOneEvent) {
  TSync sync = Loaded(SyncFile({100.0f}, {5.0f}));
  const struct {
    float time, level, tolerance;
  } cases[] = {
      {4.0f, 0.0f, 0.0f},     {4.95f, 0.0f, 1e-4f},  {4.97f, 0.4f, 1e-4f},
      {4.99f, 0.8f, 1e-4f},   {5.0f, 0.0f, 0.0f},    {5.001f, 0.99667f, 1e-4f},
      {5.15f, 0.5f, 1e-4f},   {5.3f, 0.0f, 1e-4f},   {5.31f, 0.0f, 0.0f},
      {60.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    DemoTime = c.time;
    const float level = sync.Envelope(1, 0.05f, 0.3f);
    EXPECT_NEAR(level, c.level, c.tolerance) << "at " << c.time;
    EXPECT_GE(level, 0.0f);
    EXPECT_LT(level, 1.0f);
  }
}

TEST_F(SyncTrackTest, ZeroLengthSwitchesARampOff) {
  // Before the first event the falling ramp counts from time 0.
  const struct {
    float attack, release, time, level;
  } cases[] = {
      {0.0f, 0.5f, 0.2f, 0.6f},   // pure decay
      {0.0f, 0.5f, 2.9f, 0.0f},   // no build-up before the event
      {0.0f, 0.5f, 3.25f, 0.5f},  // decay after it
      {0.5f, 0.0f, 2.75f, 0.5f},  // pure build-up
      {0.5f, 0.0f, 3.0f, 0.0f},   // 0/0 at the event itself reads as 0
      {0.5f, 0.0f, 3.1f, 0.0f},   // no decay
      {0.0f, 0.0f, 3.0f, 0.0f},
  };
  for (const auto& c : cases) {
    TSync sync = Loaded(SyncFile({100.0f}, {3.0f}));
    DemoTime = c.time;
    EXPECT_NEAR(sync.Envelope(1, c.attack, c.release), c.level, 1e-5f)
        << "attack " << c.attack << " release " << c.release << " at " << c.time;
  }
}

TEST_F(SyncTrackTest, RisingRampWinsWhereRampsOverlap) {
  TSync sync = Loaded(SyncFile({100.0f}, {1.0f, 1.2f}));
  DemoTime = 1.1f;  // falling from 1.0: 0.9; rising towards 1.2: 0.5
  EXPECT_NEAR(sync.Envelope(1, 0.2f, 1.0f), 0.5f, 1e-5f);
}

TEST_F(SyncTrackTest, AfterLastEventTheFallingRampStillApplies) {
  TSync sync = Loaded(SyncFile({100.0f}, {1.0f, 2.0f}));
  DemoTime = 2.25f;
  EXPECT_NEAR(sync.Envelope(1, 0.1f, 0.5f), 0.5f, 1e-5f);
}

TEST_F(SyncTrackTest, TriggeredOnceForTwoEventsInOneFrame) {
  TSync sync = Loaded(SyncFile({100.0f}, {2.0f, 2.01f, 3.0f}));
  const struct {
    float time;
    bool fired;
  } frames[] = {{1.0f, false}, {1.99f, false}, {2.02f, true}, {2.5f, false},
                {2.9f, false}, {3.01f, true},  {3.5f, false}};
  for (const auto& frame : frames) {
    DemoTime = frame.time;
    EXPECT_EQ(sync.Triggered(1), frame.fired) << "at " << frame.time;
  }
}

TEST_F(SyncTrackTest, TracksAreIndependentAndOutOfRangeTracksAreEmpty) {
  TSync sync = Loaded(SyncFile({100.0f}, {1.0f}, {2.0f}, {3.0f}));
  DemoTime = 2.5f;
  EXPECT_TRUE(sync.Triggered(2));
  EXPECT_FALSE(sync.Triggered(3));
  EXPECT_TRUE(sync.Triggered(1));
  EXPECT_FALSE(sync.Triggered(0));
  EXPECT_FALSE(sync.Triggered(4));
  EXPECT_EQ(sync.Envelope(0, 1.0f, 1.0f), 0.0f);
  EXPECT_EQ(sync.Envelope(4, 1.0f, 1.0f), 0.0f);
}

TEST_F(SyncTrackTest, TimeBetweenIsStrictOnBothSides) {
  const struct {
    float time;
    bool inside;
  } cases[] = {{0.0f, false}, {0.01f, true}, {34.99f, true}, {35.0f, false}};
  for (const auto& c : cases) {
    DemoTime = c.time;
    EXPECT_EQ(TimeBetween(0.0f, 35.0f), c.inside) << "at " << c.time;
  }
}

TEST_F(SyncTrackTest, ShortFilesLeaveTheRestEmpty) {
  std::vector<uint8_t> bytes = SyncFile({1.0f, 2.0f, 3.0f}, {0.5f});
  // Cut inside the second part entry: only the first part end time survives.
  bytes.resize(6);
  TSync sync = Loaded(bytes);
  DemoTime = 50.0f;
  EXPECT_EQ(sync.CurrentPart(), 1);
  EXPECT_FALSE(sync.Triggered(1));

  TSync empty = Loaded({});
  EXPECT_EQ(empty.CurrentPart(), 0);
}

TEST_F(SyncTrackTest, LoadsFileAndIgnoresBytesAfterTheTables) {
  TTempDir dir;
  std::vector<uint8_t> bytes = SyncFile({1.0f, 2.0f}, {0.5f});
  bytes.resize(2000, 0xFF);  // NaN patterns after the four tables
  WriteBytes(dir / "music.snc", bytes);
  TSync sync;
  sync.LoadFromFile(dir / "music.snc");
  EXPECT_EQ(sync.Parts[1], 2.0f);
  EXPECT_EQ(sync.Tracks[1][0], 0.5f);
  EXPECT_EQ(sync.Tracks[3][100], 0.0f);
}

TEST_F(SyncTrackTest, MissingFileRaisesCannotOpen) {
  TTempDir dir;
  TSync sync;
  try {
    sync.LoadFromFile(dir / "music.snc");
    FAIL() << "no error raised";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + (dir / "music.snc"));
  }
  EXPECT_THROW(sync.LoadFromFile(dir.Path()), std::runtime_error);  // a directory
}

// The one rule for a track the demo plays to its end, on the file's bytes.
TEST(SyncTrackRule, UsableOnlyWhenWholeOrderedAndWithEightParts) {
  const std::initializer_list<float> eight = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> good = SyncFile(eight, {0.5f, 1.5f}, {}, {9.0f});
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  std::vector<uint8_t> descending = good;
  std::swap_ranges(descending.begin(), descending.begin() + 4, descending.begin() + 4);
  TSyncTables full{eight, {}};
  for (int i = 1; i <= 100; ++i) full.Tracks[2].push_back(float(i));
  std::vector<uint8_t> unclosed = EncodeSync(full);  // track 3's closing slot given a time
  const std::vector<uint8_t> late = SyncFile({101.0f});
  std::copy_n(late.begin(), 4, unclosed.begin() + 1212 + 400);
  std::vector<uint8_t> zeroInTrack = SyncFile(eight, {0.5f, 1.5f, 2.5f});
  std::fill_n(zeroInTrack.begin() + 404 + 4, 4, uint8_t(0));  // 0.0 ends track 1 after 0.5
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* problem;  // "" when usable; else the start of the reason
  } cases[] = {
      {"eight parts", good, ""},
      {"a 0.0 inside a track only shortens it", zeroInTrack, ""},
      {"empty", {}, "it is 0 bytes, not 1616"},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + 100), "it is 100 bytes, not 1616"},
      {"a byte too many", longer, "it is 1617 bytes, not 1616"},
      {"no parts", SyncFile({}), "parts: 0 end times, not 8 (one for each of parts 0 to 7)"},
      {"one part", SyncFile({93.85f}), "parts: 1 end times, not 8"},
      {"seven parts", SyncFile({1, 2, 3, 4, 5, 6, 7}), "parts: 7 end times, not 8"},
      {"nine parts", SyncFile({1, 2, 3, 4, 5, 6, 7, 8, 9}), "parts: 9 end times, not 8"},
      {"parts out of order", descending, "parts: time 2 (1.000000) is not above the one before it"},
      {"a table with no closing 0.0", unclosed, "track 3: 101 times, at most 100 fit"},
  };
  for (const auto& c : cases) {
    const std::string problem = SyncTrackProblem(c.bytes.data(), c.bytes.size());
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "") << c.what;
    else
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
  }
}

// A file is judged on what was read of it: a huge one is refused after one byte more than
// a track, and a refused file leaves the loaded track as it was.
TEST(SyncTrackRule, LoadUsableFileReadsNoMoreThanATrack) {
  TTempDir dir;
  const std::vector<uint8_t> good = SyncFile({1, 2, 3, 4, 5, 6, 7, 8}, {0.5f});
  WriteBytes(dir / "good.snc", good);
  WriteBytes(dir / "seven.snc", SyncFile({1, 2, 3, 4, 5, 6, 7}));
  WriteBytes(dir / "huge.snc", good);
  std::filesystem::resize_file(dir / "huge.snc", uintmax_t(2) << 30);  // sparse: no disk used

  TSync sync;
  EXPECT_EQ(sync.LoadUsableFile(dir / "good.snc"), "");
  EXPECT_EQ(sync.Parts[7], 8.0f);
  EXPECT_EQ(sync.Tracks[1][0], 0.5f);
  EXPECT_EQ(sync.LoadUsableFile(dir / "seven.snc"), "parts: 7 end times, not 8 (one for each of parts 0 to 7)");
  EXPECT_EQ(sync.LoadUsableFile(dir / "huge.snc"), "it is larger than 1616 bytes");
  EXPECT_EQ(sync.Parts[7], 8.0f) << "a refused file loads nothing";
  EXPECT_THROW(sync.LoadUsableFile(dir / "missing.snc"), std::runtime_error);
  EXPECT_THROW(sync.LoadUsableFile(dir.Path()), std::runtime_error);  // a directory

  // The plain reader takes the tables from the start of any file, reading no further.
  TSync plain;
  plain.LoadFromFile(dir / "huge.snc");
  EXPECT_EQ(plain.Parts[7], 8.0f);
}

// The ...At queries answer what the frame loop's queries answer on a restarted track at that
// moment, in any order of times, and move neither the global time nor the positions.
TEST_F(SyncTrackTest, QueriesAtATimeAnswerAsTheFrameLoopsWithoutMovingAnything) {
  const TSync sync = Loaded(SyncFile({1.0f, 2.5f, 4.0f}, {0.5f, 2.0f, 2.2f, 6.0f}));
  TSync moved = sync;
  DemoTime = 3.0f;
  moved.CurrentPart();
  moved.Envelope(1, 0.3f, 0.4f);
  const TSync before = moved;
  for (float time : {5.0f, 0.0f, 0.5f, 0.6f, 1.0f, 1.0001f, 2.1f, 2.5f, 3.9f, 4.0f, 4.5f, 7.0f}) {
    TSync fresh = sync;
    const float saved = DemoTime;
    DemoTime = time;
    const int32_t part = fresh.CurrentPart();
    const float level = fresh.Envelope(1, 0.3f, 0.4f);
    DemoTime = saved;
    EXPECT_EQ(moved.PartAt(time), part) << time;
    EXPECT_EQ(moved.EnvelopeAt(1, time, 0.3f, 0.4f), level) << time;
    EXPECT_EQ(moved.EnvelopeAt(7, time, 0.3f, 0.4f), 0.0f) << time;
  }
  EXPECT_EQ(DemoTime, 3.0f);
  EXPECT_EQ(moved.PartIndex, before.PartIndex);
  EXPECT_EQ(moved.TrackIndex[1], before.TrackIndex[1]);
}

// A part starts at the first moment PartAt answers it; a part the table does not reach
// starts where the track stops, never back at the start.
TEST_F(SyncTrackTest, PartStartIsWherePartAtFirstAnswersThePart) {
  const TSync sync = Loaded(SyncFile({1.0f, 2.5f, 4.0f}));
  EXPECT_EQ(sync.PartStart(0), 0.0f);
  for (int32_t part = 1; part <= 3; ++part) {
    const float start = sync.PartStart(part);
    EXPECT_EQ(sync.PartAt(start), part);
    EXPECT_EQ(sync.PartAt(std::nextafter(start, 0.0f)), part - 1);
    EXPECT_EQ(sync.PartEnd(part - 1), std::nextafter(start, 0.0f));
  }
  for (int32_t past : {4, 5, 100, 1000}) EXPECT_EQ(sync.PartStart(past), sync.PartStart(3)) << past;
  EXPECT_EQ(sync.PartEnd(3), 0.0f);
  EXPECT_EQ(sync.PartEnd(-1), 0.0f);
}
