// libFuzzer target: a whole 3DS file from bytes through TFile3DS and the loader, every
// mesh turned into an engine mesh with its normals, as a brush loads a model.
//
// A file must end in meshes whose faces all index inside their vertex arrays, or in
// E3DSError; any other exception, a crash or an over-read is a finding.
#include <cstdlib>
#include <vector>

#include "engine/LMO2_3ds.h"

namespace {
void Require(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  T3DSLoader loader;
  try {
    loader.LoadFromBytes(std::vector<uint8_t>(data, data + size), "fuzz.3ds");
    Require(loader.MeshCount >= 0);
    for (int32_t i = 0; i < loader.MeshCount; ++i) {
      std::unique_ptr<TMeshDataNM> mesh = loader.GetMesh(i);
      Require(mesh != nullptr);
      mesh->CalcNormals();
      const size_t vertices = size_t(mesh->VertexCount);
      Require(mesh->Vertices.size() == vertices && mesh->TexCoords.size() == vertices &&
              mesh->Normals.size() == vertices && mesh->Faces.size() == size_t(mesh->FaceCount));
      for (const TFace& face : mesh->Faces)
        for (const int32_t corner : {face.A, face.B, face.C})
          Require(corner >= 0 && size_t(corner) < vertices);
    }
  } catch (const E3DSError&) {
  }
  return 0;
}
