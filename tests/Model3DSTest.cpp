// The 3DS reader and loader: every real test file against its reference dump, and byte
// fixtures for the layouts and faults the reader must handle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <variant>

#include "model3ds/Const3DS.h"
#include "model3ds/File3DS.h"
#include "engine/LMO2_3ds.h"
#include "model3ds/Utils3DS.h"
#include "tests/Chunk3DSBuilder.h"
#include "tests/TestSupport.h"

namespace {
// Just enough JSON to read the reference dumps.
struct TJson {
  // Holds one parsed JSON value; a default-made TJson is null. Every accessor goes through
  // std::get or at(), so a value of the wrong kind throws std::bad_variant_access, and a missing
  // key or index throws std::out_of_range. A reference file of the wrong shape therefore fails the
  // test loudly instead of reading as zero.
  std::variant<std::nullptr_t, bool, double, std::string, std::vector<TJson>, std::map<std::string, TJson>> value;
  const TJson& operator[](const std::string& key) const {
    // Objects are kept in a std::map, so keys are unique. The key is looked up with at(), which
    // throws for a key the dump lacks.
    return std::get<std::map<std::string, TJson>>(value).at(key);
  }
  // Reads array elements by position, e.g. ref["meshes"][2] for the third mesh.
  const TJson& operator[](size_t i) const { return std::get<std::vector<TJson>>(value).at(i); }
  size_t size() const { return std::get<std::vector<TJson>>(value).size(); }
  double num() const { return std::get<double>(value); }
  const std::string& str() const { return std::get<std::string>(value); }
  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  // Tests for a key without throwing, unlike operator[] with a string key.
  bool has(const std::string& key) const { return std::get<std::map<std::string, TJson>>(value).count(key) > 0; }
};

// Recursive-descent reader over a string it holds by reference, so the text must outlive the
// parser. The values it returns own their strings, so they outlive both.
class TJsonParser {
 public:
  explicit TJsonParser(const std::string& text) : s_(text) {}
  // Skips whitespace and dispatches on the first character. For `{"a": [1, 2]}` the object branch
  // reads the key "a", steps over ':' without checking it, and recurses into the array branch,
  // which reads 1 and 2 with strtod. A comma is stepped over only when one is there.
  TJson Parse() {
    Skip();
    TJson j;
    // at() throws std::out_of_range when the input is exhausted, e.g. empty tool output, instead
    // of reading past the text.
    const char c = s_.at(p_);
    if (c == '{') {
      std::map<std::string, TJson> object;
      ++p_;
      while (Skip(), s_[p_] != '}') {
        std::string key = ParseString();
        Skip();
        ++p_;  // ':'
        object[key] = Parse();
        Skip();
        if (s_[p_] == ',') ++p_;
      }
      ++p_;
      j.value = std::move(object);
    } else if (c == '[') {
      std::vector<TJson> array;
      ++p_;
      while (Skip(), s_[p_] != ']') {
        array.push_back(Parse());
        Skip();
        if (s_[p_] == ',') ++p_;
      }
      ++p_;
      j.value = std::move(array);
    } else if (c == '"') {
      j.value = ParseString();
    } else if (s_.compare(p_, 4, "null") == 0) {
      p_ += 4;
    } else if (s_.compare(p_, 4, "true") == 0) {
      p_ += 4;
      j.value = true;
    } else if (s_.compare(p_, 5, "false") == 0) {
      p_ += 5;
      j.value = false;
    } else {
      // Anything not matched above is read as a number with strtod, so exponents and signs are
      // accepted. The position moves to where strtod stopped.
      char* end = nullptr;
      j.value = std::strtod(s_.c_str() + p_, &end);
      p_ = size_t(end - s_.c_str());
    }
    return j;
  }

 private:
  void Skip() {
    while (p_ < s_.size() && std::isspace(uint8_t(s_[p_]))) ++p_;
  }
  std::string ParseString() {
    std::string out;
    for (++p_; s_[p_] != '"'; ++p_) {
      if (s_[p_] != '\\') {
        out += s_[p_];
        continue;
      }
      const char e = s_[++p_];
      if (e == 'u') {
        // p_ is on the 'u' here, so the hex digits start at p_+1. Adding 4 leaves p_ on the last
        // digit, and the loop's ++p_ moves past it.
        out += char(std::stoi(s_.substr(p_ + 1, 4), nullptr, 16));
        p_ += 4;
      } else {
        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      }
    }
    ++p_;
    return out;
  }
  // A reference, not a copy; see the lifetime rule on the class.
  const std::string& s_;
  size_t p_ = 0;
};

// The text local lives until Parse returns, which is as long as the parser's reference needs it.
TJson ReadJson(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  return TJsonParser(text).Parse();
}

// ref is a three-element array [x, y, z], compared one coordinate at a time.
void ExpectPoint(const TJson& ref, const TPoint3DS& p, const std::string& what) {
  // The references print float32 values with 9 significant digits: exact after rounding.
  EXPECT_EQ(float(ref[0].num()), p.X) << what;
  EXPECT_EQ(float(ref[1].num()), p.Y) << what;
  EXPECT_EQ(float(ref[2].num()), p.Z) << what;
}

// Collects each file named "<model>.ref.json" in the 3ds data folder and returns "<model>". The
// suffix is 9 characters, and size > 9 keeps the model name non-empty, e.g. "apollo.3ds.ref.json"
// gives "apollo.3ds". Sorting gives a fixed order, since directory iteration order is unspecified.
std::vector<std::string> ReferenceFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/3ds")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 9 && name.ends_with(".ref.json")) names.push_back(name.substr(0, name.size() - 9));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Counts calls to the error beep hook; tests reset it before installing CountBeep.
int beeps = 0;
void CountBeep() { ++beeps; }

// Expects E3DSError whose message contains every given part.
void ExpectError(const std::vector<uint8_t>& bytes, std::initializer_list<std::string> parts,
                 bool extractMeshes = false) {
  // Parsing happens in the constructor. With extractMeshes set, every mesh is also fetched,
  // because some faults, such as counts that overrun their data, are only found when a mesh is
  // read. Exceptions other than E3DSError are not caught and fail the test.
  try {
    TFile3DS file(bytes);
    if (extractMeshes)
      for (int32_t i = 0; i < file.Objects->MeshCount(); ++i) file.Objects->GetMesh(i);
    ADD_FAILURE() << "no error";
  } catch (const E3DSError& error) {
    // Each expected part only has to appear somewhere in the message, so wording around offsets
    // and tags may vary.
    for (const std::string& part : parts) EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
        << "message: " << error.what() << "\nexpected part: " << part;
  }
}
}  // namespace

// Loads every reference model in-process and compares counts, end points, the first faces and
// whole-mesh checksums against its JSON dump.
TEST(Model3DS, EveryReferenceFileMatchesItsDump) {
  const std::vector<std::string> files = ReferenceFiles();
  // Pins the number of reference files, so an added or lost file in the data folder fails here.
  ASSERT_EQ(files.size(), 16u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const TJson ref = ReadJson(TestDataDir() + "/3ds/" + name + ".ref.json");
    TFile3DS file(TestDataDir() + "/3ds/" + name);
    ASSERT_EQ(file.Objects->MeshCount(), int32_t(ref["mesh_count"].num()));
    for (int32_t i = 0; i < file.Objects->MeshCount(); ++i) {
      // Meshes are matched to dump entries by position, so the reader must number meshes in the
      // dump's order.
      const TJson& r = ref["meshes"][size_t(i)];
      const TMesh3DS& mesh = *file.Objects->GetMesh(i);
      SCOPED_TRACE(mesh.Name);
      EXPECT_EQ(mesh.Name, r["name"].str());
      // An integer count is compared with the JSON double; this is exact for counts of this size.
      EXPECT_EQ(mesh.NumPoints, r["points"].num());
      EXPECT_EQ(mesh.NumFaces, r["faces"].num());
      EXPECT_EQ(mesh.NumTexVerts, r["texels"].num());
      EXPECT_EQ(mesh.NumPointFlags, r["point_flags"].num());
      ASSERT_EQ(mesh.Points.size(), mesh.NumPoints);
      ASSERT_EQ(mesh.FaceList.size(), mesh.NumFaces);
      // front() and back() are only valid on a non-empty vector, so meshes without points skip the
      // end-point check.
      if (mesh.NumPoints) {
        ExpectPoint(r["first_point"], mesh.Points.front(), "first point");
        ExpectPoint(r["last_point"], mesh.Points.back(), "last point");
      }
      // Compares up to three leading faces, or fewer when the mesh has fewer.
      for (size_t f = 0; f < 3 && f < mesh.FaceList.size(); ++f) {
        EXPECT_EQ(mesh.FaceList[f].V1, r["first_faces"][f][0].num());
        EXPECT_EQ(mesh.FaceList[f].V2, r["first_faces"][f][1].num());
        EXPECT_EQ(mesh.FaceList[f].V3, r["first_faces"][f][2].num());
      }
      if (mesh.NumTexVerts) {
        EXPECT_EQ(mesh.TexVerts[0].U, float(r["first_texel"][0].num()));
        EXPECT_EQ(mesh.TexVerts[0].V, float(r["first_texel"][1].num()));
      }
      // Checksums over the whole mesh. Index and flag sums are integer-valued doubles, so they
      // compare exactly. The coordinate sum gets a relative tolerance of 1e-3, never below 1e-3
      // absolute: a sum of 2500 allows 2.5, a sum of 0.2 allows 0.001.
      double indexSum = 0, flagSum = 0, coordSum = 0;
      for (const TFace3DS& face : mesh.FaceList) {
        indexSum += face.V1 + face.V2 + face.V3;
        flagSum += face.Flags;
      }
      for (const TPoint3DS& p : mesh.Points) coordSum += double(p.X) + double(p.Y) + double(p.Z);
      EXPECT_EQ(indexSum, r["face_index_sum"].num());
      EXPECT_EQ(flagSum, r["face_flags_sum"].num());
      EXPECT_NEAR(coordSum, r["coord_sum"].num(), 1e-3 * std::max(1.0, std::fabs(coordSum)));
    }
  }
}

// Runs the command-line tool with "model <path>" and checks that its stdout JSON carries the same
// fields as the reference. Unlike the in-process test, coord_sum is compared exactly.
TEST(Model3DS, ToolDumpEqualsTheReference) {
  for (const std::string name : {"apollo.3ds", "jeep1.3ds", "fels.3ds"}) {
    SCOPED_TRACE(name);
    const std::string path = TestDataDir() + "/3ds/" + name;
    // A failed run prints the tool's stderr with the assertion.
    const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), {"model", path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const TJson dump = TJsonParser(run.out).Parse();
    const TJson ref = ReadJson(path + ".ref.json");
    ASSERT_EQ(dump["mesh_count"].num(), ref["mesh_count"].num());
    // The mesh counts were asserted equal above, so indexing the tool's dump by the reference
    // count stays in range.
    for (size_t i = 0; i < size_t(ref["mesh_count"].num()); ++i) {
      const TJson &ours = dump["meshes"][i], &theirs = ref["meshes"][i];
      for (const char* key : {"points", "faces", "texels", "face_index_sum", "coord_sum"})
        EXPECT_EQ(ours[key].num(), theirs[key].num()) << key << " of mesh " << i;
      EXPECT_EQ(ours["name"].str(), theirs["name"].str());
      for (const char* key : {"first_point", "last_point"})
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(ours[key][c].num(), theirs[key][c].num()) << key;
      ASSERT_EQ(ours["first_faces"].size(), theirs["first_faces"].size());
      for (size_t f = 0; f < theirs["first_faces"].size(); ++f)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(ours["first_faces"][f][c].num(), theirs["first_faces"][f][c].num());
    }
  }
}

// On a bad input the tool exits with 1 and prints a JSON object whose "error" string carries the
// reader's message.
TEST(Model3DS, ToolReportsErrorsAsJsonAndExitCode) {
  TTempDir dir;
  std::vector<uint8_t> cut =
      File3DSBytes({MeshObject("A", {TChunkBytes(0x4110, PointList({{1, 2, 3}}))})});
  // Dropping the last 4 bytes leaves the root's size claiming more than the file holds, which
  // gives the "past the end of the file" error.
  cut.resize(cut.size() - 4);
  // A JPEG's first bytes: the reader takes an unknown root as an empty model, the tool refuses.
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"cut.3ds", cut, "runs past the end of the file"},
      {"picture.jpg", jpeg, "not a 3DS file: root chunk 0xD8FF"},
  };
  // Each case is written into a temporary folder so the tool reads it from disk.
  for (const auto& c : cases) {
    WriteBytes(dir / c.name, c.bytes);
    const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), {"model", dir / c.name});
    EXPECT_EQ(run.exitCode, 1) << c.name;
    const TJson dump = TJsonParser(run.out).Parse();
    EXPECT_NE(dump["error"].str().find(c.error), std::string::npos) << run.out;
  }
}

// B holds only a 0x4600 chunk, not a triangle mesh, so it gets no mesh number: A is 0 and C is 1.
TEST(Model3DS, MeshesAreNumberedAmongNamedObjectsWithATriangleMesh) {
  const auto bytes = File3DSBytes({
      MeshObject("A", {TChunkBytes(0x4110, PointList({{1, 0, 0}}))}),
      TChunkBytes(0x4000, TData3DS().Text("B"), {TChunkBytes(0x4600, TData3DS().F32(0).F32(0).F32(9))}),
      MeshObject("C", {TChunkBytes(0x4110, PointList({{2, 0, 0}, {3, 0, 0}}))}),
  });
  TFile3DS file(bytes);
  ASSERT_EQ(file.Objects->MeshCount(), 2);
  EXPECT_EQ(file.Objects->GetMesh(0)->Name, "A");
  EXPECT_EQ(file.Objects->GetMesh(1)->Name, "C");
  EXPECT_EQ(file.Objects->GetMesh(1)->NumPoints, 2);
  // Fetching the same index twice gives the same pointer: the mesh record is built once and kept.
  EXPECT_EQ(file.Objects->GetMesh(1), file.Objects->GetMesh(1)) << "cached record";
  EXPECT_THROW(
      {
        try {
          file.Objects->GetMesh(2);
        } catch (const std::out_of_range& e) {
          EXPECT_STREQ(e.what(), "List index out of bounds (2)");
          throw;
        }
      },
      std::out_of_range);

  // The loader over the same bytes keeps the same numbering, and its vertex count follows the
  // point list.
  T3DSLoader loader;
  loader.LoadFromBytes(bytes);
  ASSERT_EQ(loader.MeshCount, 2);
  EXPECT_EQ(loader.GetMesh(1)->Name, "C");
  EXPECT_EQ(loader.GetMesh(1)->VertexCount, 2);
}

TEST(Model3DS, FilesWithoutMeshesOrOfOtherKinds) {
  // No mesh data section.
  TFile3DS noMeshData(TChunkBytes(0x4D4D, {}, {TChunkBytes(0x0002, TData3DS().U32(3))}).Bytes());
  EXPECT_EQ(noMeshData.Objects->MeshCount(), 0);
  EXPECT_EQ(noMeshData.Objects->GetMesh(5), nullptr);

  // Any other root tag: the tree is the root alone, no error.
  TFile3DS other(TChunkBytes(0x1234, {1, 2, 3}, {TChunkBytes(0x3D3D)}).Bytes());
  ASSERT_NE(other.Database.Root, nullptr);
  EXPECT_EQ(other.Database.Root->Children, nullptr);
  EXPECT_EQ(other.Objects->MeshCount(), 0);

  // A material library root holds meshes that count but cannot be extracted.
  beeps = 0;
  SetErrorBeep3DS(CountBeep);
  TFile3DS library(File3DSBytes({MeshObject("A", {})}, {}, 0x3DAA));
  EXPECT_EQ(library.Objects->MeshCount(), 1);
  try {
    library.Objects->GetMesh(0);
    ADD_FAILURE() << "no error";
  } catch (const E3DSError& e) {
    EXPECT_STREQ(e.what(), "The database passed as an argument is the wrong kind of\rdatabase for this function.");
  }
  EXPECT_EQ(beeps, 1);
  // Removing the hook keeps later tests from calling CountBeep.
  SetErrorBeep3DS(nullptr);

  // An empty database.
  TFile3DS empty;
  TMesh3DS mesh;
  EXPECT_THROW(GetMeshByIndex(empty, empty.Database, 0, mesh), E3DSError);

  // A file that is not there.
  try {
    TFile3DS missing("/nonexistent/x.3ds");
    ADD_FAILURE();
  } catch (const E3DSError& e) {
    EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/x.3ds");
  }
}

// In "direct" the flag chunks 0x4010 and 0x4017 are passed as the object's own sub-chunks. In
// "deeper" they sit among the mesh sub-chunks, where they set nothing. Neither sets Frozen.
TEST(Model3DS, FlagsCountOnlyDirectlyBelowTheNamedObject) {
  TFile3DS file(File3DSBytes({
      MeshObject("direct", {}, {TChunkBytes(0x4010), TChunkBytes(0x4017)}),
      MeshObject("deeper", {TChunkBytes(0x4010), TChunkBytes(0x4017)}),
  }));
  const TMesh3DS& direct = *file.Objects->GetMesh(0);
  const TMesh3DS& deeper = *file.Objects->GetMesh(1);
  EXPECT_TRUE(direct.Hidden);
  EXPECT_TRUE(direct.NoReceiveShadows);
  EXPECT_FALSE(direct.Frozen);
  EXPECT_FALSE(deeper.Hidden);
  EXPECT_FALSE(deeper.NoReceiveShadows);
}

// Face-list sub-chunks: 0x4130 is a material group (name, 16-bit count, face indices), 0x4150
// holds one 32-bit smoothing value per face, and 0x4190 holds six box-map names. "red" with count
// 2 and faces 0 and 2 gives GroupFaces {0, 2}. "none" with count 0 gives an empty group that is
// still counted.
TEST(Model3DS, FaceListSubChunks) {
  const auto faces = FaceList({{0, 1, 2}, {2, 1, 3}, {0, 2, 3}});
  TFile3DS file(File3DSBytes({
      MeshObject("grouped", {TChunkBytes(0x4110, PointList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})),
                             TChunkBytes(0x4120, faces,
                                         {TChunkBytes(0x4130, TData3DS().Text("red").U16(2).U16(0).U16(2)),
                                          TChunkBytes(0x4130, TData3DS().Text("none").U16(0)),
                                          TChunkBytes(0x4150, TData3DS().U32(1).U32(2).U32(4)),
                                          TChunkBytes(0x4190, TData3DS().Text("a").Text("b").Text("c").Text("d").Text("e").Text("f"))})}),
      MeshObject("plain", {TChunkBytes(0x4120, faces)}),
      MeshObject("empty-smooth", {TChunkBytes(0x4120, faces, {TChunkBytes(0x4150)})}),
  }));
  const TMesh3DS& grouped = *file.Objects->GetMesh(0);
  ASSERT_EQ(grouped.NumMaterialGroups, 2);
  EXPECT_EQ(grouped.MaterialGroups[0].Name, "red");
  EXPECT_EQ(grouped.MaterialGroups[0].GroupFaces, (std::vector<uint16_t>{0, 2}));
  EXPECT_EQ(grouped.MaterialGroups[1].Name, "none");
  EXPECT_EQ(grouped.MaterialGroups[1].NumFaces, 0);
  EXPECT_TRUE(grouped.MaterialGroups[1].GroupFaces.empty());
  EXPECT_EQ(grouped.SmoothGroups, (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_TRUE(grouped.HasBoxMap);
  EXPECT_EQ(grouped.BoxMapNames[5], "f");
  EXPECT_EQ(grouped.NumFaces, 3);

  // A mesh with faces but no point or texture chunk reports zero points and texels, and no groups.
  const TMesh3DS& plain = *file.Objects->GetMesh(1);
  EXPECT_EQ(plain.NumMaterialGroups, 0);
  EXPECT_TRUE(plain.SmoothGroups.empty());
  EXPECT_FALSE(plain.HasBoxMap);
  EXPECT_EQ(plain.NumTexVerts, 0);
  EXPECT_TRUE(plain.TexVerts.empty());
  EXPECT_EQ(plain.NumPoints, 0);

  // A 0x4150 chunk with no data leaves the smoothing list empty.
  EXPECT_TRUE(file.Objects->GetMesh(2)->SmoothGroups.empty());
}

TEST(Model3DS, ChunkDataLayouts) {
  // Tree: root > 0x3D3D > [unlisted size 6, unlisted size 9, empty point list, smoothing
  // groups of 2, a fixed view whose record holds the point first, a face list].
  TFile3DS file(TChunkBytes(0x4D4D, {}, {TChunkBytes(0x3D3D, {}, {
      TChunkBytes(0x7777), TChunkBytes(0x7778, {1, 2, 3}), TChunkBytes(0x4110, TData3DS().U16(0)),
      TChunkBytes(0x4150, TData3DS().U32(7).U32(8)),
      TChunkBytes(0x3010, TData3DS().F32(5).F32(1).F32(2).F32(3)),
      TChunkBytes(0x4000, TData3DS().U8(0)),
  })}).Bytes());
  // MDATA is the 0x3D3D section; the search starts at the root.
  TChunk3DS* section = FindChunk(file.Database.Root, Tag3DS::MDATA);
  ASSERT_NE(section, nullptr);
  std::vector<TChunk3DS*> c;
  for (TChunk3DS* child = section->Children; child; child = child->Sibling) c.push_back(child);
  ASSERT_EQ(c.size(), 6u);
  // ReadChunkData fills each chunk's Data with an object typed by its tag, or leaves it null for a
  // chunk with no data.
  for (TChunk3DS* chunk : c) file.ReadChunkData(chunk);
  EXPECT_EQ(c[0]->Data, nullptr);
  auto* raw = dynamic_cast<TRawData3DS*>(c[1]->Data);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->Block, (std::vector<uint8_t>{1, 2, 3}));
  auto* points = dynamic_cast<TPointData3DS*>(c[2]->Data);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->Count, 0);
  EXPECT_TRUE(points->Block.empty());
  EXPECT_EQ(dynamic_cast<TSmoothGroupData3DS*>(c[3]->Data)->Count, 2);
  // The record's bytes are 5 then 1, 2, 3, and Reals lists 1, 2, 3, 5.
  EXPECT_EQ(dynamic_cast<TFieldData3DS*>(c[4]->Data)->Reals, (std::vector<float>{1, 2, 3, 5}));
  // A single zero byte reads as an empty text.
  EXPECT_EQ(dynamic_cast<TFieldData3DS*>(c[5]->Data)->Texts[0], "");

  // Present data is kept, not read again.
  TChunkData3DS* before = c[1]->Data;
  file.ReadChunkData(c[1]);
  EXPECT_EQ(c[1]->Data, before);

  // FindChunk returns its start chunk when that chunk's tag matches. FindNextChunk searches the
  // chunks after its start along the sibling chain: from c[0] it reaches the 0x4000 chunk at c[5].
  EXPECT_EQ(FindChunk(section, Tag3DS::MDATA), section);
  EXPECT_EQ(FindChunk(nullptr, Tag3DS::MDATA), nullptr);
  EXPECT_EQ(FindNextChunk(nullptr, Tag3DS::MDATA), nullptr);
  EXPECT_EQ(FindNextChunk(c[0], 0x4000), c[5]);
}

// The 0xB020 data is a 16-bit flag word and three 32-bit fields, the last being the key count 2.
// Each key is a 32-bit frame, 16-bit spline flags, the spline floats the flags select, then three
// values. Key 1 has flags 0b101, so bits 0 and 2 bring 0.5 as Tension and 0.25 as Bias, while
// Continuity, bit 1, stays 0. Values gathers the three floats of both keys in order.
TEST(Model3DS, KeyTracksAreReadWithTheirSplineFlags) {
  TFile3DS file(TChunkBytes(0x4D4D, {}, {TChunkBytes(0xB000, {}, {TChunkBytes(0xB002, {}, {
      TChunkBytes(0xB020, TData3DS().U16(0).U32(0).U32(0).U32(2)
                              .U32(0).U16(0).F32(1).F32(2).F32(3)
                              .U32(10).U16(0b101).F32(0.5f).F32(0.25f).F32(4).F32(5).F32(6)),
  })})}).Bytes());
  TChunk3DS* track = FindChunk(file.Database.Root, Tag3DS::POS_TRACK_TAG);
  file.ReadChunkData(track);
  auto* data = dynamic_cast<TKeyTrackData3DS*>(track->Data);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->KeyCount, 2u);
  EXPECT_EQ(data->Keys[1].Frame, 10);
  EXPECT_EQ(data->Keys[1].Tension, 0.5f);
  EXPECT_EQ(data->Keys[1].Continuity, 0.0f);
  EXPECT_EQ(data->Keys[1].Bias, 0.25f);
  EXPECT_EQ(data->Values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

// Builds a node of the given tag: 0xB030 carries the id, 0xB010 carries the name, two zero words
// and the parent id, and 0xB011 carries an optional instance name. Only "child" names a parent
// that exists with a name, so only its header gains a parent-name chunk. It holds "box.inst": the
// parent's name, a dot, then its instance name.
TEST(Model3DS, KeyFrameNodesGetTheirParentsName) {
  auto node = [](uint16_t tag, const std::string& name, int16_t id, int16_t parent,
                 const std::string& instance = "") {
    std::vector<TChunkBytes> children = {
        TChunkBytes(0xB030, TData3DS().U16(uint16_t(id))),
        TChunkBytes(0xB010, TData3DS().Text(name).U16(0).U16(0).U16(uint16_t(parent)))};
    if (!instance.empty()) children.push_back(TChunkBytes(0xB011, TData3DS().Text(instance)));
    return TChunkBytes(tag, {}, children);
  };
  TFile3DS file(TChunkBytes(0x4D4D, {}, {TChunkBytes(0xB000, {}, {
      node(0xB002, "box", 0, -1, "inst"),
      node(0xB002, "child", 1, 0),
      node(0xB003, "camera", 2, 7),  // parent not found
      node(0xB002, "", 3, -1),
      node(0xB002, "orphan-of-unnamed", 4, 3),
  })}).Bytes());
  // The node list is empty once construction finishes.
  EXPECT_TRUE(file.NodeList.empty()) << "node list is only kept while parsing";
  std::vector<TChunk3DS*> headers;
  for (TChunk3DS* n = FindChunk(file.Database.Root, Tag3DS::KFDATA)->Children; n; n = n->Sibling)
    headers.push_back(FindChunk(n, Tag3DS::NODE_HDR));
  ASSERT_EQ(headers.size(), 5u);
  // The parent name is added as the last child of the node's 0xB010 header.
  TChunk3DS* last = headers[1]->Children;
  ASSERT_NE(last, nullptr);
  while (last->Sibling) last = last->Sibling;
  EXPECT_EQ(last->Tag, Tag3DS::PARENT_NAME);
  EXPECT_EQ(dynamic_cast<TFieldData3DS*>(last->Data)->Texts[0], "box.inst");
  for (size_t i : {size_t(0), size_t(2), size_t(3), size_t(4)})
    EXPECT_EQ(FindChunk(headers[i], Tag3DS::PARENT_NAME), nullptr) << "node " << i;
}

// Wide files: one small piece repeated thousands of times, the shapes that once loaded in
// time growing with the square of the count (bench-Load3DS times them at 1.2 MB). Every
// piece must still be found, in file order, and looked up as before.
TEST(Model3DS, WideFilesKeepEveryPieceInOrder) {
  // 3000 copies per shape, enough that work growing with the square of the count shows.
  constexpr int Count = 3000;
  auto chunkTags = [](TChunk3DS* first) {
    std::vector<uint16_t> tags;
    for (TChunk3DS* c = first; c; c = c->Sibling) tags.push_back(c->Tag);
    return tags;
  };
  std::vector<TChunkBytes> empties, texts;
  std::vector<uint16_t> emptyTags, textTags;
  // The empty chunks cycle through the seven tags 0x1000 to 0x1006. The texts alternate 0x8002 and
  // 0x8003, so every one is an extra-data tag and the entry keeps all of them.
  for (int i = 0; i < Count; ++i) {
    emptyTags.push_back(uint16_t(0x1000 + i % 7));
    empties.emplace_back(emptyTags.back());
    textTags.push_back(uint16_t(0x8002 + i % 2));
    texts.emplace_back(textTags.back(), TData3DS().Text("t"));
  }
  TFile3DS wide(TChunkBytes(0x4D4D, {}, empties).Bytes());
  EXPECT_EQ(chunkTags(wide.Database.Root->Children), emptyTags);
  TFile3DS extra(TChunkBytes(0x4D4D, {}, {TChunkBytes(0x8000, {}, {TChunkBytes(0x8001, {}, texts)})}).Bytes());
  EXPECT_EQ(chunkTags(FindChunk(extra.Database.Root, Tag3DS::XDATA_ENTRY)->Children), textTags);

  // Meshes numbered among lights, fetched last first.
  std::vector<TChunkBytes> objects;
  for (int i = 0; i < Count; ++i) {
    objects.push_back(MeshObject("m" + std::to_string(i), {TChunkBytes(0x4110, PointList({{float(i), 0, 0}}))}));
    objects.emplace_back(0x4000, TData3DS().Text("light"), std::vector<TChunkBytes>{TChunkBytes(0x4600, TData3DS().F32(0).F32(0).F32(0))});
  }
  TFile3DS many(File3DSBytes(objects));
  ASSERT_EQ(many.Objects->MeshCount(), Count);
  for (int i = Count - 1; i >= 0; --i) {
    const TMesh3DS* mesh = many.Objects->GetMesh(i);
    ASSERT_EQ(mesh->Name, "m" + std::to_string(i));
    ASSERT_EQ(mesh->Points[0].X, float(i));
  }

  // A chain of nodes, each the parent of the next; a later node reusing identifier 0
  // does not replace the first one as node 1's parent.
  auto node = [](const std::string& name, int16_t id, int16_t parent) {
    return TChunkBytes(0xB002, {}, {TChunkBytes(0xB030, TData3DS().U16(uint16_t(id))),
                                    TChunkBytes(0xB010, TData3DS().Text(name).U16(0).U16(0).U16(uint16_t(parent)))});
  };
  std::vector<TChunkBytes> nodes;
  for (int i = 0; i < Count; ++i) nodes.push_back(node("n" + std::to_string(i), int16_t(i), int16_t(i - 1)));
  nodes.push_back(node("late", 0, -1));
  TFile3DS chain(TChunkBytes(0x4D4D, {}, {TChunkBytes(0xB000, {}, nodes)}).Bytes());
  int index = 0;
  for (TChunk3DS* n = FindChunk(chain.Database.Root, Tag3DS::KFDATA)->Children; n; n = n->Sibling, ++index) {
    TChunk3DS* parentName = FindChunk(FindChunk(n, Tag3DS::NODE_HDR), Tag3DS::PARENT_NAME);
    if (index == 0 || index == Count) {
      EXPECT_EQ(parentName, nullptr) << "node " << index;
      continue;
    }
    ASSERT_NE(parentName, nullptr) << "node " << index;
    ASSERT_EQ(dynamic_cast<TFieldData3DS*>(parentName->Data)->Texts[0], "n" + std::to_string(index - 1));
  }
  EXPECT_EQ(index, Count + 1);
}

TEST(Model3DS, ExtraDataStopsAtTheFirstForeignSubChunk) {
  // Entry: application name (kept), a foreign tag (drops it and the rest), then a text
  // that is never reached. The mesh after the extra data still loads.
  auto entry = TChunkBytes(0x8001, {}, {TChunkBytes(0x8002, TData3DS().Text("app")),
                                        TChunkBytes(0x1234, {9, 9}),
                                        TChunkBytes(0x8003, TData3DS().Text("unreached"))});
  // The entry's only sub-chunk claims 200 bytes, more than its parent holds. Inside extra data
  // this drops the entry's children without raising, and the file still loads.
  auto oversize = TChunkBytes(0x8001, {}, {TChunkBytes(0x8002, TData3DS().Text("x")).Size(200)});
  TFile3DS file(File3DSBytes({MeshObject("after", {TChunkBytes(0x4110, PointList({{1, 1, 1}}))})},
                             {TChunkBytes(0x8000, {}, {entry, oversize})}));
  TChunk3DS* first = FindChunk(file.Database.Root, Tag3DS::XDATA_ENTRY);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->Children, nullptr);
  EXPECT_EQ(first->Children->Tag, Tag3DS::XDATA_APPNAME);
  EXPECT_EQ(first->Children->Sibling, nullptr);
  ASSERT_NE(first->Sibling, nullptr);
  EXPECT_EQ(first->Sibling->Children, nullptr);
  EXPECT_EQ(file.Objects->MeshCount(), 1);
}

// A 300-character name keeps its first 255 characters. The reader still steps over the whole text:
// the point list and the next object read correctly.
TEST(Model3DS, LongTextsAreCutAt255) {
  const std::string name(300, 'n');
  TFile3DS file(File3DSBytes({MeshObject(name, {TChunkBytes(0x4110, PointList({{1, 2, 3}}))}),
                              MeshObject("next", {})}));
  ASSERT_EQ(file.Objects->MeshCount(), 2);
  EXPECT_EQ(file.Objects->GetMesh(0)->Name, name.substr(0, 255));
  EXPECT_EQ(file.Objects->GetMesh(0)->NumPoints, 1);
  EXPECT_EQ(file.Objects->GetMesh(1)->Name, "next");
}

// When a sub-chunk tag repeats, the later chunk replaces the earlier one's points and texels.
TEST(Model3DS, LaterDuplicateSubChunksWin) {
  TFile3DS file(File3DSBytes({MeshObject("twice", {
      TChunkBytes(0x4110, PointList({{1, 1, 1}, {2, 2, 2}})), TChunkBytes(0x4140, TexVertList({{0, 0}})),
      TChunkBytes(0x4110, PointList({{7, 8, 9}})), TChunkBytes(0x4140, TexVertList({{5, 6}, {7, 8}})),
  })}));
  const TMesh3DS& mesh = *file.Objects->GetMesh(0);
  ASSERT_EQ(mesh.NumPoints, 1);
  EXPECT_EQ(mesh.Points[0].X, 7);
  ASSERT_EQ(mesh.NumTexVerts, 2);
  EXPECT_EQ(mesh.TexVerts[1].V, 8);
}

// Three points. Faces {0,1,3} and {65535,0,1} name missing points and are dropped, leaving {0,1,2}
// and {2,1,0}, so Faces[1].A is 2. Only the first vertex has a texel in the file; the others get
// (0, 0). There is one normal per vertex.
TEST(Model3DS, LoaderDropsFacesOutsideThePointsAndFillsMissingTexCoords) {
  T3DSLoader loader;
  loader.LoadFromBytes(File3DSBytes({MeshObject("m", {
      TChunkBytes(0x4110, PointList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
      TChunkBytes(0x4140, TexVertList({{0.5f, 0.25f}})),
      TChunkBytes(0x4120, FaceList({{0, 1, 2}, {0, 1, 3}, {65535, 0, 1}, {2, 1, 0}})),
  }), MeshObject("nothing", {})}));
  const auto mesh = loader.GetMesh(0);
  ASSERT_EQ(mesh->VertexCount, 3);
  ASSERT_EQ(mesh->FaceCount, 2);
  EXPECT_EQ(mesh->Faces[1].A, 2);
  EXPECT_EQ(mesh->TexCoords[0].V, 0.25f);
  EXPECT_EQ(mesh->TexCoords[2].U, 0.0f);
  EXPECT_EQ(mesh->TexCoords[2].V, 0.0f);
  EXPECT_EQ(mesh->Normals.size(), 3u);

  // An object with no sub-chunks still yields a named mesh with zero counts.
  const auto empty = loader.GetMesh(1);
  EXPECT_EQ(empty->Name, "nothing");
  EXPECT_EQ(empty->VertexCount, 0);
  EXPECT_EQ(empty->FaceCount, 0);
}

// Every way a size can lie: the reader refuses with the problem and its offset.
TEST(Model3DS, MalformedSizesAreRefusedWithTheirOffset) {
  // One point makes this chunk 20 bytes long. Size(5) is below the 6-byte header. Size(40) from
  // offset 26 ends at 66, past the mesh chunk that starts at 20.
  const auto points = TChunkBytes(0x4110, PointList({{1, 2, 3}}));
  // Offsets: root 0, 0x3D3D at 6, 0x4000 at 12 (name "A": data 2 bytes), 0x4100 at 20,
  // first mesh sub-chunk at 26.
  struct TCase {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> parts;
  };
  // 101 nested 0x3D3D chunks inside the root exceed the 64-level limit.
  auto deep = TChunkBytes(0x3D3D);
  for (int i = 0; i < 100; ++i) deep = TChunkBytes(0x3D3D, {}, {deep});
  // One byte less than the root's size claims, so the root itself runs past the end of the file.
  std::vector<uint8_t> truncated = File3DSBytes({MeshObject("A", {points})});
  truncated.resize(truncated.size() - 1);
  std::vector<uint8_t> headerCut = File3DSBytes({MeshObject("A", {})});
  // The triangle mesh's parent claims 3 bytes more than its sub-chunk needs.
  const TCase cases[] = {
      {"size below 6", File3DSBytes({MeshObject("A", {TChunkBytes(0x4110, PointList({{1, 2, 3}})).Size(5)})}),
       {"0x4110", "offset 26", "size 5"}},
      {"past the parent's end", File3DSBytes({MeshObject("A", {TChunkBytes(0x4110, PointList({{1, 2, 3}})).Size(40)})}),
       {"0x4110", "offset 26", "runs past the end of Chunk 0x4100 at offset 20"}},
      {"past the end of the file", truncated, {"0x4D4D", "offset 0", "runs past the end of the file"}},
      {"nesting", TChunkBytes(0x4D4D, {}, {deep}).Bytes(), {"nested deeper than 64"}},
      {"header past the parent's end",
       TChunkBytes(0x4D4D, {}, {TChunkBytes(0x3D3D, {1, 2, 3})}).Bytes(), {"Chunk header at offset 12", "0x3D3D at offset 6"}},
      {"text past the chunk's end", File3DSBytes({TChunkBytes(0x4000, {'a', 'b'})}),
       {"0x4000 at offset 12", "a text", "offset 20"}},
      {"file shorter than a header", {0x4D, 0x4D, 6}, {"too short"}},
  };
  // Each case must fail in the constructor, and the message must name the chunk, offset and fault
  // listed.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      TFile3DS file(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const E3DSError& error) {
      for (const std::string& part : c.parts)
        EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what() << " / " << part;
    }
  }
}

// Every chunk's size is honest, so parsing succeeds. The counts overrun their data, which is found
// when the mesh is read: 2 points in 12 bytes, 9 faces in 8 bytes, 60000 texels with no bytes, and
// 3 point flags in 2 bytes.
TEST(Model3DS, CountsThatDoNotFitAreRefusedWhenTheMeshIsRead) {
  const struct {
    uint16_t tag;
    std::vector<uint8_t> data;
  } cases[] = {
      {0x4110, TData3DS().U16(2).F32(1).F32(2).F32(3)},
      {0x4120, TData3DS().U16(9).U16(0).U16(0).U16(0).U16(0)},
      {0x4140, TData3DS().U16(60000)},
      {0x4111, TData3DS().U16(3).U16(1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    char tag[8];
    // "0x%04X" gives, e.g., "0x4110": 6 characters plus the terminator fit in 8.
    std::snprintf(tag, sizeof tag, "0x%04X", c.tag);
    ExpectError(File3DSBytes({MeshObject("A", {TChunkBytes(c.tag, c.data)})}), {tag, "offset 26", "do not fit"},
                true);
  }
}

// Every prefix of a small file, its root size patched to the prefix: a clean model or a
// clean E3DSError, nothing else (run under ASan to see over-reads).
TEST(Model3DS, EveryTruncationEndsInAnErrorOrAModel) {
  // Every prefix must end in a model or an E3DSError; any other exception escapes and fails the
  // test. Both outcomes must occur at least once.
  const std::vector<uint8_t> whole = ReadBytes(TestDataDir() + "/3ds/CameraRollAnim.3ds");
  int errors = 0, models = 0;
  for (size_t length = 0; length < whole.size(); ++length) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(length));
    // Bytes 2 to 5 are the root's little-endian 32-bit size. Setting them to the prefix length
    // moves the fault inside the tree. For a length of 300 (0x12C) they become 0x2C, 0x01, 0, 0.
    // Prefixes under 6 bytes keep their bytes.
    if (length >= 6)
      for (int b = 0; b < 4; ++b) bytes[size_t(2 + b)] = uint8_t(length >> (8 * b));
    try {
      T3DSLoader loader;
      loader.LoadFromBytes(bytes);
      for (int32_t i = 0; i < loader.MeshCount; ++i) loader.GetMesh(i);
      ++models;
    } catch (const E3DSError&) {
      ++errors;
    }
  }
  EXPECT_GT(errors, 0);
  EXPECT_GT(models, 0);
}

// Random byte and size corruptions of real files: a model or E3DSError, never another
// exception, a hang or (under ASan) an over-read.
TEST(Model3DS, CorruptedFilesEndInAnErrorOrAModel) {
  // A fixed seed makes the corruptions the same on every run.
  std::mt19937 random(2024);
  for (const char* name : {"CameraRollAnim.3ds", "test1.3ds", "RotatingCube.3DS"}) {
    const std::vector<uint8_t> whole = ReadBytes(TestDataDir() + "/3ds/" + name);
    std::uniform_int_distribution<size_t> offset(0, whole.size() - 1);
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> bytes = whole;
      // Each round overwrites 1 to 4 random bytes (round % 4 + 1) at random offsets, which can hit
      // sizes, counts or data.
      for (int k = 0; k < 1 + round % 4; ++k) bytes[offset(random)] = uint8_t(random());
      try {
        T3DSLoader loader;
        loader.LoadFromBytes(bytes);
        for (int32_t i = 0; i < loader.MeshCount; ++i) loader.GetMesh(i);
      } catch (const E3DSError&) {
        ++errors;
      }
    }
    // At least one corruption per file must be refused, so the check cannot pass by never raising.
    EXPECT_GT(errors, 0) << name;
  }
}
