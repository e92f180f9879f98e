// The generated data set (data/ at the repository root, written by the build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "runtime/Sync.h"
#include "tests/TestSupport.h"

namespace {
const char* const DataFiles[] = {
    "white.jpg", "black.jpg", "sparking.jpg", "greets.jpg", "cen.jpg", "sb.jpg", "sky.jpg",
    "scene.jpg", "born.jpg", "redcross.jpg", "flush.jpg", "lava.jpg", "overlays/creds.tga",
    "overlays/stand.jpg", "overlays/centrifuge.tga", "overlays/scene.tga", "overlays/metaballs.tga",
    "overlays/final.jpg", "centrifuge.3ds", "geo.3ds", "gridroom.3ds", "glowball.3ds",
    "music.mp3", "music.snc"};

std::string DataDir() { return SourceDir() + "/data"; }

bool HaveData() { return FileExists(DataDir() + "/music.snc"); }

#define SKIP_WITHOUT_DATA() \
  if (!HaveData()) GTEST_SKIP() << "data/ not generated (KIVERA_GENERATE_DATA off?)"

std::vector<float> Table(const float (&table)[SyncTableLength]) {
  std::vector<float> times;
  for (int i = 0; i < SyncTableLength && table[i] != 0.0f; ++i) times.push_back(table[i]);
  return times;
}
}  // namespace

TEST(GeneratedData, EveryFileTheScenesLoadIsThere) {
  SKIP_WITHOUT_DATA();
  for (const char* name : DataFiles) EXPECT_TRUE(FileExists(DataDir() + "/" + name)) << name;
}

TEST(GeneratedData, SyncTablesAscendAndCloseWithZero) {
  SKIP_WITHOUT_DATA();
  const std::vector<uint8_t> bytes = ReadBytes(DataDir() + "/music.snc");
  ASSERT_EQ(bytes.size(), 1616u);
  TSync sync;
  sync.LoadFromBytes(bytes.data(), bytes.size());
  const float (*tables[4])[SyncTableLength] = {&sync.Parts, &sync.Tracks[1], &sync.Tracks[2], &sync.Tracks[3]};
  for (int t = 0; t < 4; ++t) {
    const float(&table)[SyncTableLength] = *tables[t];
    const std::vector<float> times = Table(table);
    ASSERT_LT(times.size(), size_t(SyncTableLength)) << "table " << t << " has no closing 0.0";
    EXPECT_FALSE(times.empty()) << "table " << t;
    for (size_t i = 0; i < times.size(); ++i) {
      EXPECT_GT(times[i], 0.0f);
      if (i > 0) {
        EXPECT_GT(times[i], times[i - 1]) << "table " << t << " entry " << i;
      }
    }
    for (size_t i = times.size(); i < size_t(SyncTableLength); ++i) EXPECT_EQ(table[i], 0.0f);
  }
}

TEST(GeneratedData, PartsFitTheScenes) {
  SKIP_WITHOUT_DATA();
  TSync sync;
  sync.LoadFromFile(DataDir() + "/music.snc");
  const std::vector<float> parts = Table(sync.Parts);
  ASSERT_EQ(parts.size(), 8u) << "parts 0 to 7, then the demo ends";
  EXPECT_GE(parts[0], 12.2f) << "the greetings strip needs 12.16 s to cross the screen";
  EXPECT_LE(parts[2], 31.0f) << "the room's title card shows only while DemoTime < 35";
  EXPECT_GE(parts[7], 90.0f);
  EXPECT_LE(parts[7], 110.0f);
  EXPECT_LE(parts[7] - parts[6], 5.0f) << "the ending is a short held chord";
  for (size_t i = 1; i < parts.size(); ++i) EXPECT_GE(parts[i] - parts[i - 1], 3.0f) << "part " << i;
}

TEST(GeneratedData, AccentsAboutOnePerBarAndNeverMoreThanTwoFlashesASecond) {
  SKIP_WITHOUT_DATA();
  TSync sync;
  sync.LoadFromFile(DataDir() + "/music.snc");
  const std::vector<float> accents = Table(sync.Tracks[1]);
  const float length = Table(sync.Parts).back();
  const float bars = length / (4 * 60.0f / 128.0f);
  EXPECT_GE(float(accents.size()), bars * 0.7f);
  EXPECT_LE(float(accents.size()), bars * 2.0f);
  // Any one-second window holds at most two accents.
  for (size_t i = 2; i < accents.size(); ++i)
    EXPECT_GE(accents[i] - accents[i - 2], 1.0f) << "accents at " << accents[i - 2] << " and " << accents[i];
  // Every part the scenes flash or jump in gets accents.
  const std::vector<float> parts = Table(sync.Parts);
  for (int part : {2, 3, 4, 5}) {
    const float start = parts[size_t(part - 1)], end = parts[size_t(part)];
    const auto inPart = std::count_if(accents.begin(), accents.end(), [&](float t) { return t > start && t <= end; });
    EXPECT_GE(inPart, 3) << "part " << part;
  }
}

TEST(GeneratedData, MusicIsStereoLayerThreeAt44100And192kbps) {
  SKIP_WITHOUT_DATA();
  const std::vector<uint8_t> mp3 = ReadBytes(DataDir() + "/music.mp3");
  ASSERT_GT(mp3.size(), 4u);
  EXPECT_EQ(mp3[0], 0xFF);
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0) << "frame sync";
  EXPECT_EQ((mp3[1] >> 3) & 3, 3) << "MPEG-1";
  EXPECT_EQ((mp3[1] >> 1) & 3, 1) << "Layer III";
  EXPECT_EQ(mp3[2] >> 4, 11) << "192 kbit/s";
  EXPECT_EQ((mp3[2] >> 2) & 3, 0) << "44100 Hz";
  EXPECT_NE(mp3[3] >> 6, 3) << "not mono";
  // Constant bit rate: the size gives the length, which must cover every part.
  TSync sync;
  sync.LoadFromFile(DataDir() + "/music.snc");
  const double seconds = double(mp3.size()) / (192000.0 / 8);
  EXPECT_GE(seconds, double(Table(sync.Parts).back()) - 0.1);
  EXPECT_LE(seconds, 110.0);
}

TEST(GeneratedData, TwoRunsGiveIdenticalBytes) {
  TTempDir first, second;
  for (const TTempDir* dir : {&first, &second}) {
    const TProcessResult run = RunProgram(ProgramPath("kivera-datagen"), {dir->Path()}, {}, 300);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  for (const char* name : DataFiles) {
    const std::vector<uint8_t> a = ReadBytes(first / name), b = ReadBytes(second / name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_TRUE(a == b) << name << " differs between runs";
  }
}
