// The generated data set (data/ at the repository root, written by the build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Textures.h"
#include "platform/Files.h"
#include "time/Sync.h"
#include "tests/TestSupport.h"

namespace {
// Every path checked, relative to the data directory. The generator tests below expect each one to
// be written non-empty on a run and compare each one afterwards.
const char* const DataFiles[] = {
    "white.jpg", "black.jpg", "sparking.jpg", "greets.jpg", "cen.jpg", "sb.jpg", "sky.jpg",
    "scene.jpg", "born.jpg", "redcross.jpg", "flush.jpg", "lava.jpg", "overlays/creds.tga",
    "overlays/stand.jpg", "overlays/centrifuge.tga", "overlays/scene.tga", "overlays/metaballs.tga",
    "overlays/final.jpg", "centrifuge.3ds", "geo.3ds", "gridroom.3ds", "glowball.3ds",
    "music.mp3", "music.snc"};

std::string DataDir() { return SourceDir() + "/data"; }

// Only music.snc is probed. A tree that holds it counts as generated, and any other missing file
// is reported by EveryFileTheScenesLoadIsThere instead of causing a skip.
bool HaveData() { return FileExists(DataDir() + "/music.snc"); }

// Used as the first statement of a test: GTEST_SKIP returns from the test body, so nothing after
// it runs. It expands to a bare if, so it must not be followed by an else.
#define SKIP_WITHOUT_DATA() \
  if (!HaveData()) GTEST_SKIP() << "data/ not generated (KIVERA_GENERATE_DATA off?)"

// One expected picture: the size and channel count the reader must report, and Use, which selects
// the pixel check in EveryPictureLoadsThroughTheDemosReaders.
struct TPictureExpectation {
  const char* Name;
  int32_t Width, Height, Channels;
  enum { Opaque, Additive, Framing } Use;
};
// Additive pictures must be black where nothing shows; framing overlays clear in the middle.
const TPictureExpectation Pictures[] = {
    {"white.jpg", 512, 512, 4, TPictureExpectation::Opaque},
    {"black.jpg", 512, 512, 4, TPictureExpectation::Opaque},
    {"sparking.jpg", 256, 256, 4, TPictureExpectation::Opaque},
    {"greets.jpg", 1024, 512, 4, TPictureExpectation::Additive},
    {"cen.jpg", 512, 512, 4, TPictureExpectation::Opaque},
    {"sb.jpg", 256, 256, 4, TPictureExpectation::Opaque},
    {"sky.jpg", 512, 512, 4, TPictureExpectation::Opaque},
    {"scene.jpg", 512, 512, 4, TPictureExpectation::Additive},
    {"born.jpg", 512, 512, 4, TPictureExpectation::Additive},
    {"redcross.jpg", 512, 512, 4, TPictureExpectation::Opaque},
    {"flush.jpg", 512, 256, 4, TPictureExpectation::Opaque},
    {"lava.jpg", 512, 512, 4, TPictureExpectation::Opaque},
    {"overlays/creds.tga", 1024, 1024, 4, TPictureExpectation::Additive},
    {"overlays/stand.jpg", 1024, 1024, 4, TPictureExpectation::Opaque},
    {"overlays/centrifuge.tga", 1024, 1024, 4, TPictureExpectation::Framing},
    {"overlays/scene.tga", 1024, 512, 4, TPictureExpectation::Framing},
    {"overlays/metaballs.tga", 1024, 1024, 4, TPictureExpectation::Framing},
    {"overlays/final.jpg", 1024, 1024, 4, TPictureExpectation::Additive},
};

// Address of the pixel at column x, row y in a tightly packed buffer with Channels bytes per
// pixel. Example: Width 512, Channels 4, x 1, y 1 gives byte (1 * 512 + 1) * 4 = 2052. Callers
// keep x and y inside the picture.
const uint8_t* Pixel(const TPicture& picture, int32_t x, int32_t y) {
  return &picture.Pixels[(size_t(y) * size_t(picture.Width) + size_t(x)) * size_t(picture.Channels)];
}

// Copies a sync table up to its first 0.0 entry. Example: {3.5, 7.0, 0, ...} gives {3.5, 7.0}. A
// table with no zero yields all SyncTableLength entries, which is how a missing terminator is
// detected.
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
  // The file must have exactly this size before it is parsed, so a truncated or padded file fails
  // here and not inside LoadFromBytes.
  const std::vector<uint8_t> bytes = ReadBytes(DataDir() + "/music.snc");
  ASSERT_EQ(bytes.size(), 1616u);
  TSync sync;
  sync.LoadFromBytes(bytes.data(), bytes.size());
  // Pointers to the four arrays checked: the part list and tracks 1 to 3. Tracks[0] is not among
  // them.
  const float (*tables[4])[SyncTableLength] = {&sync.Parts, &sync.Tracks[1], &sync.Tracks[2], &sync.Tracks[3]};
  for (int t = 0; t < 4; ++t) {
    const float(&table)[SyncTableLength] = *tables[t];
    const std::vector<float> times = Table(table);
    ASSERT_LT(times.size(), size_t(SyncTableLength)) << "table " << t << " has no closing 0.0";
    EXPECT_FALSE(times.empty()) << "table " << t;
    for (size_t i = 0; i < times.size(); ++i) {
      // Each time must be positive and strictly greater than the one before, so a repeated time
      // fails too.
      EXPECT_GT(times[i], 0.0f);
      if (i > 0) {
        EXPECT_GT(times[i], times[i - 1]) << "table " << t << " entry " << i;
      }
    }
    // Everything after the first zero must also be zero, so no time can hide behind the
    // terminator.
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
  // Each part must last at least 3 s, measured between consecutive end times. The first entry has
  // its own bound above.
  for (size_t i = 1; i < parts.size(); ++i) EXPECT_GE(parts[i] - parts[i - 1], 3.0f) << "part " << i;
}

TEST(GeneratedData, AccentsAboutOnePerBarAndNeverMoreThanTwoFlashesASecond) {
  SKIP_WITHOUT_DATA();
  TSync sync;
  sync.LoadFromFile(DataDir() + "/music.snc");
  const std::vector<float> accents = Table(sync.Tracks[1]);
  // The last part time is taken as the length of the demo.
  const float length = Table(sync.Parts).back();
  // A bar is 4 * 60 / 128 = 1.875 s. Example: a length of 100 s gives 53.3 bars, so any count from
  // 37.3 to 106.7 accents passes.
  const float bars = length / (4 * 60.0f / 128.0f);
  EXPECT_GE(float(accents.size()), bars * 0.7f);
  EXPECT_LE(float(accents.size()), bars * 2.0f);
  // Any one-second window holds at most two accents.
  for (size_t i = 2; i < accents.size(); ++i)
    EXPECT_GE(accents[i] - accents[i - 2], 1.0f) << "accents at " << accents[i - 2] << " and " << accents[i];
  // Every part the scenes flash or jump in gets accents.
  const std::vector<float> parts = Table(sync.Parts);
  for (int part : {2, 3, 4, 5}) {
    // Part p runs from parts[p - 1], excluded, to parts[p], included. Example: with parts at 20.0
    // and 31.0, accents at 20.5 and 31.0 count but one at 20.0 does not.
    const float start = parts[size_t(part - 1)], end = parts[size_t(part)];
    const auto inPart = std::count_if(accents.begin(), accents.end(), [&](float t) { return t > start && t <= end; });
    EXPECT_GE(inPart, 3) << "part " << part;
  }
}

TEST(GeneratedData, MusicIsStereoLayerThreeAt44100And192kbps) {
  SKIP_WITHOUT_DATA();
  const std::vector<uint8_t> mp3 = ReadBytes(DataDir() + "/music.mp3");
  // The frame header is read from byte 0, so nothing may come before the first frame. The header
  // needs four bytes.
  ASSERT_GT(mp3.size(), 4u);
  EXPECT_EQ(mp3[0], 0xFF);
  EXPECT_EQ(mp3[1] & 0xE0, 0xE0) << "frame sync";
  EXPECT_EQ((mp3[1] >> 3) & 3, 3) << "MPEG-1";
  EXPECT_EQ((mp3[1] >> 1) & 3, 1) << "Layer III";
  EXPECT_EQ(mp3[2] >> 4, 11) << "192 kbit/s";
  EXPECT_EQ((mp3[2] >> 2) & 3, 0) << "44100 Hz";
  // Channel mode 3 is mono, so any of the stereo modes passes.
  EXPECT_NE(mp3[3] >> 6, 3) << "not mono";
  // Constant bit rate: the size gives the length, which must cover every part.
  TSync sync;
  sync.LoadFromFile(DataDir() + "/music.snc");
  // 192 kbit/s is 24000 bytes a second, so 2,400,000 bytes would be 100 s. This only holds because
  // every frame has the same bit rate.
  const double seconds = double(mp3.size()) / (192000.0 / 8);
  // Allows 0.1 s of slack below the last part time.
  EXPECT_GE(seconds, double(Table(sync.Parts).back()) - 0.1);
  EXPECT_LE(seconds, 110.0);
}

// The second run goes over the first one's directory, where music.snc was retimed by hand
// and every other file removed: it writes them all again, byte for byte, and keeps the edit.
TEST(GeneratedData, TwoRunsGiveIdenticalBytesAndKeepAFileChangedByHand) {
  // Runs the generator itself twice into a fresh temporary directory, so this test does not need
  // data/.
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  TTempDir dir;
  const TProcessResult first = RunProgram(ProgramPath("kivera-datagen"), {dir.Path()}, {}, 300);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  std::map<std::string, std::vector<uint8_t>> written;
  for (const char* name : DataFiles) {
    // Keeps the bytes from the first run for the comparisons after the second run.
    written[name] = ReadBytes(dir / name);
    EXPECT_FALSE(written[name].empty()) << name;
    // Removes every file except music.snc, so the second run has to write them all again from
    // nothing.
    if (std::string(name) != "music.snc") std::filesystem::remove(dir / name);
  }
  std::vector<uint8_t> retimed = written["music.snc"];
  // at() throws if the first run left music.snc empty, instead of writing past the buffer.
  retimed.at(0) ^= 1;  // the first part's end time, one bit later
  WriteBytes(dir / "music.snc", retimed);

  const TProcessResult second = RunProgram(ProgramPath("kivera-datagen"), {dir.Path()}, {}, 300);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  for (const char* name : DataFiles) {
    if (std::string(name) != "music.snc") {
      // Byte equality with the first run shows that a rewritten file comes out the same on every
      // run.
      EXPECT_TRUE(ReadBytes(dir / name) == written[name]) << name << " differs between runs";
    }
  }
  // The changed track must survive, and the second run must report it on its error stream with the
  // full path.
  EXPECT_TRUE(ReadBytes(dir / "music.snc") == retimed) << "the retimed file was overwritten";
  EXPECT_NE(second.err.find("left " + (dir / "music.snc") + " as it is"), std::string::npos)
      << second.err;
}

// A copy made with "cp -r data/* DIR" has no record (.generated). The generator keeps the
// file whose bytes differ from what it writes (a retimed track), says so, writes the rest
// (the same bytes), and removes the scratch directory a killed run left beside it.
TEST(GeneratedData, ACopyWithoutItsRecordKeepsAFileChangedByHand) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  // This test also needs data/, because the copy is made from it.
  SKIP_WITHOUT_DATA();
  TTempDir dir;
  const std::string copy = dir / "copy";
  std::filesystem::create_directories(copy + "/overlays");
  // Copies every file of data/ into the copy byte for byte, with no .generated record.
  for (const char* name : DataFiles) WriteBytes(copy + "/" + name, ReadBytes(DataDir() + "/" + name));
  std::vector<uint8_t> retimed = ReadBytes(copy + "/music.snc");
  retimed.at(4) ^= 1;  // the second part's end time, one bit later
  WriteBytes(copy + "/music.snc", retimed);
  // A scratch directory named after the copy, holding a partial file, stands for a run that was
  // killed midway. The generator must remove it.
  std::filesystem::create_directories(dir / ".copy.new-Killed/overlays");
  WriteText(dir / ".copy.new-Killed/overlays/creds.tga", "half a set");

  const TProcessResult run = RunProgram(ProgramPath("kivera-datagen"), {copy}, {}, 300);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadBytes(copy + "/music.snc") == retimed) << "the retimed track was overwritten";
  EXPECT_NE(run.err.find("left " + copy + "/music.snc as it is: its bytes differ from the generated ones and "
                         "there is no record (.generated) of a run"),
            std::string::npos)
      << run.err;
  for (const char* name : DataFiles)
    if (std::string(name) != "music.snc") {
      // Every other file already matched the generated bytes, so it must come out unchanged.
      EXPECT_TRUE(ReadBytes(copy + "/" + name) == ReadBytes(DataDir() + "/" + name)) << name;
    }
  // The error stream must hold exactly one line: the message about music.snc, and nothing else.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // The run writes a .generated record. music.snc must not appear in it, because the generator did
  // not write that file.
  const std::vector<uint8_t> record = ReadBytes(copy + "/.generated");
  EXPECT_EQ(std::string(record.begin(), record.end()).find("music.snc"), std::string::npos)
      << "the kept track is not recorded as the generator's";
  // Only the copy may remain in the temporary directory, which means the killed run's scratch
  // directory has been removed.
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename(), "copy") << "a scratch directory is left";
}

TEST(GeneratedData, EveryPictureLoadsThroughTheDemosReaders) {
  SKIP_WITHOUT_DATA();
  for (const TPictureExpectation& expected : Pictures) {
    SCOPED_TRACE(expected.Name);
    const std::string path = DataDir() + "/" + expected.Name;
    TPicture picture;
    TPictureMessage message;
    // If reading fails, ASSERT stops the checks for this picture and prints the reader's message.
    // A successful read must leave the message empty.
    ASSERT_TRUE(ReadPicture(ReaderForName(path), path, false, picture, message)) << message.Text;
    EXPECT_EQ(message.Text, "");
    EXPECT_EQ(picture.Width, expected.Width);
    EXPECT_EQ(picture.Height, expected.Height);
    EXPECT_EQ(picture.Channels, expected.Channels);
    const int32_t w = picture.Width, h = picture.Height;
    switch (expected.Use) {
      case TPictureExpectation::Additive:
        // Black corners (dark enough to add nothing visible) and full alpha everywhere.
        for (auto [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}})
          for (int c = 0; c < 3; ++c) EXPECT_LE(Pixel(picture, x, y)[c], 6) << x << "," << y;
        // Alpha is every fourth byte starting at byte 3, which relies on the four channels checked
        // above. ASSERT stops at the first pixel that is not opaque instead of reporting every
        // one.
        for (size_t i = 3; i < picture.Pixels.size(); i += 4) ASSERT_EQ(picture.Pixels[i], 255);
        break;
      case TPictureExpectation::Framing:
        // The centre alpha must be 0. At least one of two points must have alpha over 128: the one
        // on row h - 4 or the one on row h / 5. Example: for overlays/scene.tga, 1024 by 512, the
        // points are (512, 256), (512, 508) and (512, 102).
        EXPECT_EQ(Pixel(picture, w / 2, h / 2)[3], 0) << "the scene shows through the middle";
        EXPECT_GT(std::max(Pixel(picture, w / 2, h - 4)[3], Pixel(picture, w / 2, h / 5)[3]), 128)
            << "an edge frames it";
        break;
      case TPictureExpectation::Opaque:
        for (size_t i = 3; i < picture.Pixels.size(); i += 4) ASSERT_EQ(picture.Pixels[i], 255);
        break;
    }
  }
}

TEST(GeneratedData, TgaOverlaysUseBothPixelEncodingsBottomLeft) {
  SKIP_WITHOUT_DATA();
  // Counts how many of the four overlays use each TGA image type, read from byte 2: 10 is
  // run-length encoded true colour and 2 is uncompressed true colour. At least one of each is
  // required.
  int runLength = 0, raw = 0;
  for (const char* name : {"overlays/creds.tga", "overlays/centrifuge.tga", "overlays/scene.tga",
                           "overlays/metaballs.tga"}) {
    const std::vector<uint8_t> bytes = ReadBytes(DataDir() + "/" + name);
    ASSERT_GE(bytes.size(), 18u) << name;
    EXPECT_EQ(bytes[0], 0) << name << ": no image ID (the reader assumes pixels at byte 18)";
    EXPECT_EQ(bytes[1], 0) << name << ": no colour map";
    // Byte 16 is bits per pixel, and 32 means four channels. Bits 4 and 5 of byte 17 give the
    // origin, and zero means bottom left.
    EXPECT_EQ(bytes[16], 32) << name;
    EXPECT_EQ(bytes[17] & 0x30, 0) << name << ": bottom-left origin";
    runLength += bytes[2] == 10;
    raw += bytes[2] == 2;
  }
  EXPECT_GE(runLength, 1);
  EXPECT_GE(raw, 1);
}

TEST(GeneratedData, ModelsLoadWithTheMeshesTheScenesAddress) {
  SKIP_WITHOUT_DATA();
  const struct {
    const char* name;
    std::vector<std::string> meshes;
  } models[] = {
      {"centrifuge.3ds", {"Body", "Ring", "Rotor", "Base"}},
      {"geo.3ds", {"Geo"}},
      {"gridroom.3ds", {"Room"}},
      {"glowball.3ds", {"Glowball"}},
  };
  for (const auto& model : models) {
    SCOPED_TRACE(model.name);
    // TMessageCapture collects the messages shown while it exists. Loading must show none.
    TMessageCapture capture;
    TLMOBrush brush;
    brush.LoadFromFile(DataDir() + "/" + model.name);
    EXPECT_TRUE(capture.Messages().empty());
    // Meshes are compared by index, so they must come in the listed order.
    ASSERT_EQ(brush.MeshCount, int32_t(model.meshes.size()));
    for (size_t i = 0; i < model.meshes.size(); ++i) {
      const TMeshDataNM& mesh = *brush.Meshes[i];
      EXPECT_EQ(mesh.Name, model.meshes[i]);
      EXPECT_GT(mesh.FaceCount, 0);
      // There must be one texture coordinate per vertex, and each face corner must index an
      // existing vertex.
      EXPECT_EQ(mesh.TexCoords.size(), size_t(mesh.VertexCount));
      for (const TFace& face : mesh.Faces)
        for (int32_t corner : {face.A, face.B, face.C}) ASSERT_LT(corner, mesh.VertexCount);
    }
  }
}

namespace {
// Extent of all meshes of a brush after the scenes' turn to Y-up.
struct TBounds {
  // The bounds start inverted so that the first vertex sets every one of them. A brush with no
  // vertices keeps these values, with each min above its max.
  float MinX = 1e30f, MaxX = -1e30f, MinY = 1e30f, MaxY = -1e30f, MinZ = 1e30f, MaxZ = -1e30f;
};
// Covers every vertex of every mesh in the brush's current coordinates, so callers transform the
// brush first.
TBounds BoundsOf(const TLMOBrush& brush) {
  TBounds b;
  for (const auto& mesh : brush.Meshes)
    for (const TVec3& v : mesh->Vertices) {
      b.MinX = std::min(b.MinX, v.X), b.MaxX = std::max(b.MaxX, v.X);
      b.MinY = std::min(b.MinY, v.Y), b.MaxY = std::max(b.MaxY, v.Y);
      b.MinZ = std::min(b.MinZ, v.Z), b.MaxZ = std::max(b.MaxZ, v.Z);
    }
  return b;
}
}  // namespace

TEST(GeneratedData, ModelsHaveTheSizesTheCamerasExpect) {
  SKIP_WITHOUT_DATA();
  TLMOBrush centrifuge;
  centrifuge.LoadFromFile(DataDir() + "/centrifuge.3ds");
  centrifuge.Rotate(MakeVec3(270, 0, 0));
  const TBounds c = BoundsOf(centrifuge);
  EXPECT_NEAR(c.MaxX - c.MinX, 160, 15) << "about 150 across fills the screen from 300 away";
  EXPECT_NEAR(c.MinY, 0, 1) << "stands on the floor, Y up after the turn";
  EXPECT_GT(c.MaxY, 100);

  TLMOBrush glowball;
  glowball.LoadFromFile(DataDir() + "/glowball.3ds");
  // Measured as loaded, with no turn applied.
  const TBounds g = BoundsOf(glowball);
  EXPECT_NEAR(g.MaxX - g.MinX, 175, 15) << "a glow about two thirds of the frame high from about 330 away";
  EXPECT_NEAR((g.MinY + g.MaxY) / 2, -100, 5) << "the scene lifts the first copy by about 100: the swing stays mid-frame";

  // The room, scaled and turned as the scene does, encloses the camera's orbit (~520).
  TLMOBrush room;
  room.LoadFromFile(DataDir() + "/gridroom.3ds");
  // Scales first and then rotates, in the scene's order. With a uniform scale, either order gives
  // the same points up to rounding.
  room.Scale(MakeVec3(10, 10, 10));
  room.Rotate(MakeVec3(270, 0, 0));
  const TMeshDataNM& walls = *room.Meshes[0];
  int inward = 0;
  for (int32_t i = 0; i < walls.VertexCount; ++i) {
    const TVec3 p = walls.Vertices[size_t(i)], n = walls.Normals[size_t(i)];
    // Every wall vertex must lie more than 900 from the origin.
    ASSERT_GT(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z), 900.0f);
    // A negative dot product of position and normal means the normal points back toward the
    // origin.
    inward += p.X * n.X + p.Y * n.Y + p.Z * n.Z < 0;
  }
  // Integer arithmetic: with 1000 vertices, more than 900 must face inward.
  EXPECT_GT(inward, walls.VertexCount * 9 / 10) << "the walls face the camera inside";
}

TEST(GeneratedData, CurvedModelsAreClosedOnlyOnceWelded) {
  SKIP_WITHOUT_DATA();
  // Only the first mesh of each model is checked.
  for (const char* name : {"geo.3ds", "glowball.3ds", "gridroom.3ds"}) {
    SCOPED_TRACE(name);
    TLMOBrush brush;
    brush.LoadFromFile(DataDir() + "/" + name);
    TMeshDataNM& mesh = *brush.Meshes[0];
    // Faces are copied before welding so the test can count how many index triples changed.
    const std::vector<TFace> before = mesh.Faces;
    WeldVertices(mesh);
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
      changed += before[i].A != mesh.Faces[i].A || before[i].B != mesh.Faces[i].B || before[i].C != mesh.Faces[i].C;
    EXPECT_GT(changed, 0u) << "seams and poles repeat their points";
    // Closed once welded: every edge is shared by exactly two faces.
    std::map<std::pair<int32_t, int32_t>, int> edges;
    for (const TFace& f : mesh.Faces)
      for (auto [a, b] : {std::pair{f.A, f.B}, {f.B, f.C}, {f.C, f.A}}) ++edges[{std::min(a, b), std::max(a, b)}];
    for (const auto& [edge, count] : edges) ASSERT_EQ(count, 2) << "edge " << edge.first << "-" << edge.second;
  }
}
