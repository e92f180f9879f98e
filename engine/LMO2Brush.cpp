#include "engine/LMO2Brush.h"

#include "engine/LMO2_3ds.h"

void TLMOBrush::LoadFromFile(const std::string& fileName) {
  std::vector<std::unique_ptr<TMeshDataNM>> meshes;
  CreateLoader3DS();
  try {
    Loader3DS->LoadFromFile(fileName);
    meshes.resize(size_t(Loader3DS->MeshCount));
    for (int32_t i = 0; i < Loader3DS->MeshCount; ++i) {
      meshes[size_t(i)] = Loader3DS->GetMesh(i);
      meshes[size_t(i)]->CalcNormals();
    }
  } catch (...) {
    FreeLoader3DS();
    throw;
  }
  Loader3DS->Source.reset();
  FreeLoader3DS();
  Meshes = std::move(meshes);
  MeshCount = int32_t(Meshes.size());
}

void TLMOBrush::Rotate(TVec3 angles) {
  for (auto& mesh : Meshes) {
    RotateMesh(*mesh, angles);
    SmoothNormals(*mesh);
  }
}

void TLMOBrush::Scale(TVec3 factors) {
  for (auto& mesh : Meshes) ScaleMesh(*mesh, factors);
}
