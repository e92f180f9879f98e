// Loading 3DS models: our reader (database and all mesh records), our whole brush load
// (engine meshes with normals), Debian's lib3ds and assimp without post-processing, on the
// largest test file and on generated models of about 60,000 and 100,000 points.
// Also welding and normals of the generated model's meshes, which the scenes run at load.
//   build/bench-Load3DS --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "model3ds/File3DS.h"
#include "engine/LMO2_3ds.h"
#include "platform/Files.h"

#ifdef KIVERA_HAVE_LIB3DS
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#endif
#ifdef KIVERA_HAVE_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {
const std::string Apollo = std::string(KIVERA_SOURCE_DIR) + "/tests/testdata/3ds/apollo.3ds";

void PutU16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, uint16_t(v));
  PutU16(out, uint16_t(v >> 16));
}
void PutF32(std::vector<uint8_t>& out, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutU32(out, bits);
}
// Wraps body in a chunk header.
std::vector<uint8_t> Chunk(uint16_t tag, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  PutU16(out, tag);
  PutU32(out, uint32_t(body.size() + 6));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A torus patch per mesh, (rows x columns) points each, textured, as 3D Studio writes it.
std::vector<uint8_t> GeneratedModel(int meshes, int rows, int columns) {
  std::vector<uint8_t> section;
  for (int m = 0; m < meshes; ++m) {
    std::vector<uint8_t> points, uvs, faces, name;
    PutU16(points, uint16_t(rows * columns));
    PutU16(uvs, uint16_t(rows * columns));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const float u = float(r) / float(rows - 1), v = float(c) / float(columns - 1);
        const float a = u * 6.2831853f, b = v * 6.2831853f + float(m);
        PutF32(points, (100 + 30 * std::cos(b)) * std::cos(a));
        PutF32(points, (100 + 30 * std::cos(b)) * std::sin(a));
        PutF32(points, 30 * std::sin(b) + 70 * float(m));
        PutF32(uvs, u);
        PutF32(uvs, v);
      }
    PutU16(faces, uint16_t(2 * (rows - 1) * (columns - 1)));
    for (int r = 0; r + 1 < rows; ++r)
      for (int c = 0; c + 1 < columns; ++c) {
        const uint16_t i = uint16_t(r * columns + c);
        const uint16_t corners[2][3] = {{i, uint16_t(i + 1), uint16_t(i + columns)},
                                        {uint16_t(i + 1), uint16_t(i + columns + 1), uint16_t(i + columns)}};
        for (const auto& face : corners) {
          for (uint16_t v : face) PutU16(faces, v);
          PutU16(faces, 7);  // edge flags as 3D Studio writes them
        }
      }
    std::vector<uint8_t> triMesh = Chunk(0x4110, points);
    for (const auto& part : {Chunk(0x4140, uvs), Chunk(0x4120, faces)})
      triMesh.insert(triMesh.end(), part.begin(), part.end());
    const std::string objectName = "Torus" + std::to_string(m);
    name.assign(objectName.begin(), objectName.end());
    name.push_back(0);
    const std::vector<uint8_t> mesh = Chunk(0x4100, triMesh);
    name.insert(name.end(), mesh.begin(), mesh.end());
    const std::vector<uint8_t> object = Chunk(0x4000, name);
    section.insert(section.end(), object.begin(), object.end());
  }
  std::vector<uint8_t> version;
  PutU32(version, 3);
  std::vector<uint8_t> root = Chunk(0x0002, version);
  const std::vector<uint8_t> data = Chunk(0x3D3D, section);
  root.insert(root.end(), data.begin(), data.end());
  return Chunk(0x4D4D, root);
}

std::string WriteBenchFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = (std::filesystem::temp_directory_path() / ("kivera-bench-" + name + ".3ds")).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  return path;
}

std::string WriteGenerated(int meshes, int rows, int columns) {
  return WriteBenchFile(std::to_string(meshes * rows * columns), GeneratedModel(meshes, rows, columns));
}

// Hostile shapes: one small piece repeated count times, the shapes whose load time once
// grew with the square of the count. 0: empty chunks below the root (6 bytes each);
// 1: named objects holding an empty triangle mesh (13 bytes each, every one a mesh);
// 2: key-frame object nodes with an identifier and a header naming the previous node as
// parent (27 bytes each).
const char* const HostileShapes[] = {"empty chunks", "empty meshes", "key-frame nodes"};

std::vector<uint8_t> HostileModel(int shape, int count) {
  std::vector<uint8_t> pieces;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> piece;
    if (shape == 0) {
      piece = Chunk(0x1234, {});
    } else if (shape == 1) {
      piece = {0};  // the empty name
      const std::vector<uint8_t> mesh = Chunk(0x4100, {});
      piece.insert(piece.end(), mesh.begin(), mesh.end());
      piece = Chunk(0x4000, piece);
    } else {
      std::vector<uint8_t> id, header = {0};
      PutU16(id, uint16_t(i & 0x7FFF));
      for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(i == 0 ? 0xFFFF : (i - 1) & 0x7FFF)}) PutU16(header, v);
      piece = Chunk(0xB030, id);
      const std::vector<uint8_t> headerChunk = Chunk(0xB010, header);
      piece.insert(piece.end(), headerChunk.begin(), headerChunk.end());
      piece = Chunk(0xB002, piece);
    }
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  if (shape == 1) pieces = Chunk(0x3D3D, pieces);
  if (shape == 2) pieces = Chunk(0xB000, pieces);
  return Chunk(0x4D4D, pieces);
}

// The whole load as start-up runs it (reader, every mesh, engine meshes with normals) of
// a hostile file of range(1) pieces of shape range(0).
void OursHostile(benchmark::State& state) {
  const int shape = int(state.range(0)), count = int(state.range(1));
  const std::vector<uint8_t> bytes = HostileModel(shape, count);
  const std::string path = WriteBenchFile("hostile-" + std::to_string(shape) + "-" + std::to_string(count), bytes);
  for (auto _ : state) {
    TLMOBrush brush;
    brush.LoadFromFile(path);
    benchmark::DoNotOptimize(brush.Meshes.data());
  }
  state.SetLabel(std::string(HostileShapes[shape]) + " x " + std::to_string(count) + ", " +
                 std::to_string(bytes.size()) + " bytes");
}
// Each shape at about 1.2 MB, and the empty chunks also at a quarter and a sixteenth of that.
BENCHMARK(OursHostile)
    ->Args({0, 12500})
    ->Args({0, 50000})
    ->Args({0, 200000})
    ->Args({1, 92000})
    ->Args({2, 44000})
    ->Unit(benchmark::kMillisecond);

// 4 x 15,006 = 60,024 points, 118,096 faces; 7 x 14,400 = 100,800 points.
const std::string Generated60k = WriteGenerated(4, 122, 123);
const std::string Generated100k = WriteGenerated(7, 120, 120);

const std::string& FileFor(int which) { return which == 0 ? Apollo : which == 1 ? Generated60k : Generated100k; }
const char* LabelFor(int which) { return which == 0 ? "apollo.3ds" : which == 1 ? "generated 60k" : "generated 100k"; }

void Ours(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  size_t points = 0;
  for (auto _ : state) {
    TFile3DS file(path);
    points = 0;
    for (int32_t i = 0; i < file.Objects->MeshCount(); ++i) points += file.Objects->GetMesh(i)->NumPoints;
    benchmark::DoNotOptimize(points);
  }
  state.SetLabel(std::string(LabelFor(int(state.range(0)))) + ", " + std::to_string(points) + " points");
}

void OursBrush(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  for (auto _ : state) {
    TLMOBrush brush;
    brush.LoadFromFile(path);
    benchmark::DoNotOptimize(brush.Meshes.data());
  }
  state.SetLabel(LabelFor(int(state.range(0))));
}

// The yardstick: reading the file's bytes into memory (from the page cache, as every
// loader here does after the first run), and copying bytes already in memory.
void FileBytes(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    if (!ReadFileBytes(path, bytes)) {
      state.SkipWithError("unreadable");
      break;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(std::string(LabelFor(int(state.range(0)))) + ", " + std::to_string(bytes.size()) + " bytes");
}

void CopyBytes(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  std::vector<uint8_t> bytes;
  ReadFileBytes(path, bytes);
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(LabelFor(int(state.range(0))));
}
BENCHMARK(FileBytes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyBytes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

#ifdef KIVERA_HAVE_LIB3DS
void Lib3ds(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  size_t points = 0;
  for (auto _ : state) {
    Lib3dsFile* file = lib3ds_file_load(path.c_str());
    if (!file) {
      state.SkipWithError("lib3ds failed");
      break;
    }
    points = 0;
    for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) points += mesh->points;
    benchmark::DoNotOptimize(points);
    lib3ds_file_free(file);
  }
  state.SetLabel(std::string(LabelFor(int(state.range(0)))) + ", " + std::to_string(points) + " points");
}
BENCHMARK(Lib3ds)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

#ifdef KIVERA_HAVE_ASSIMP
void Assimp(benchmark::State& state) {
  const std::string& path = FileFor(int(state.range(0)));
  size_t vertices = 0;
  for (auto _ : state) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
      state.SkipWithError("assimp failed");
      break;
    }
    vertices = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) vertices += scene->mMeshes[i]->mNumVertices;
    benchmark::DoNotOptimize(vertices);
  }
  state.SetLabel(std::string(LabelFor(int(state.range(0)))) + ", " + std::to_string(vertices) + " vertices (3 per face)");
}
BENCHMARK(Assimp)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

// The generated 60k model as engine meshes, for the load-time mesh operations.
std::vector<std::unique_ptr<TMeshDataNM>> GeneratedMeshes() {
  TLMOBrush brush;
  brush.LoadFromFile(Generated60k);
  return std::move(brush.Meshes);
}

void WeldGenerated(benchmark::State& state) {
  auto meshes = GeneratedMeshes();
  for (auto _ : state)
    for (auto& mesh : meshes) WeldVertices(*mesh);
  state.SetLabel("generated 60k");
}

void CalcNormalsGenerated(benchmark::State& state) {
  auto meshes = GeneratedMeshes();
  for (auto _ : state)
    for (auto& mesh : meshes) mesh->CalcNormals();
  state.SetLabel("generated 60k");
}
}  // namespace

BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(OursBrush)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(WeldGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(CalcNormalsGenerated)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
