// kivera-tool model FILE.3ds: the meshes of a 3DS file as JSON, in loader order, shaped
// like the reference dumps in tests/testdata/3ds (*.ref.json), so the two can be compared.
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "model3ds/File3DS.h"
#include "tools/kivera-tool/KiveraTool.h"

namespace {
std::string Real(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
  return buffer;
}

std::string Rounded(double value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%.4f", value);
  return buffer;
}

std::string Point(const TPoint3DS& p) { return "[" + Real(p.X) + ", " + Real(p.Y) + ", " + Real(p.Z) + "]"; }

std::string MeshJson(int index, const TMesh3DS& mesh) {
  std::string out = "    {\"index\": " + std::to_string(index) + ", \"name\": \"" + JsonEscape(mesh.Name) +
                    "\", \"points\": " + std::to_string(mesh.NumPoints) +
                    ", \"faces\": " + std::to_string(mesh.NumFaces) +
                    ", \"texels\": " + std::to_string(mesh.NumTexVerts) + ",\n";
  out += "     \"first_point\": " + (mesh.Points.empty() ? "null" : Point(mesh.Points.front()));
  out += ", \"last_point\": " + (mesh.Points.empty() ? "null" : Point(mesh.Points.back())) + ",\n";
  out += "     \"first_faces\": [";
  for (size_t f = 0; f < 3 && f < mesh.FaceList.size(); ++f) {
    const TFace3DS& face = mesh.FaceList[f];
    out += (f ? ", [" : "[") + std::to_string(face.V1) + ", " + std::to_string(face.V2) + ", " +
           std::to_string(face.V3) + "]";
  }
  uint64_t indexSum = 0;
  for (const TFace3DS& face : mesh.FaceList) indexSum += uint64_t(face.V1) + face.V2 + face.V3;
  // Float values added in double in point order, as the reference dumps do.
  double coordSum = 0;
  for (const TPoint3DS& p : mesh.Points) {
    coordSum += double(p.X);
    coordSum += double(p.Y);
    coordSum += double(p.Z);
  }
  out += "],\n     \"face_index_sum\": " + std::to_string(indexSum) + ", \"coord_sum\": " + Rounded(coordSum) + "}";
  return out;
}

// The first chunk's tag, little-endian; 0 when the file is shorter than that.
uint16_t RootTag(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  unsigned char bytes[2] = {};
  if (!in.read(reinterpret_cast<char*>(bytes), 2)) return 0;
  return uint16_t(bytes[0] | bytes[1] << 8);
}

int RunModel(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kivera-tool model FILE.3ds\n");
    return 2;
  }
  const std::string fileName = argv[1];
  std::string body;
  try {
    TFile3DS file(fileName);
    // The reader takes any other root as an empty model, as the demo must; asked about a
    // file by name, the tool says it is not a 3DS file instead.
    const uint16_t root = RootTag(fileName);
    if (root != 0x4D4D && root != 0xC23D && root != 0x3DAA) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "not a 3DS file: root chunk 0x%04X is none of 0x4D4D, 0xC23D, 0x3DAA", root);
      throw std::runtime_error(text);
    }
    const int32_t count = file.Objects->MeshCount();
    body = "  \"mesh_count\": " + std::to_string(count) + ",\n  \"meshes\": [\n";
    for (int32_t i = 0; i < count; ++i)
      body += MeshJson(i, *file.Objects->GetMesh(i)) + (i + 1 < count ? ",\n" : "\n");
    body += "  ]\n";
  } catch (const std::exception& error) {
    std::printf("{\n  \"file\": \"%s\",\n  \"error\": \"%s\"\n}\n", JsonEscape(fileName).c_str(),
                JsonEscape(error.what()).c_str());
    return 1;
  }
  std::printf("{\n  \"file\": \"%s\",\n%s}\n", JsonEscape(fileName).c_str(), body.c_str());
  return 0;
}

const TToolCommand command("model", "FILE.3ds  meshes of a 3DS file as JSON (counts, points, faces, sums)",
                           RunModel);
}  // namespace
