/*
 * Loads one 3DS file's meshes and rotates or scales all of them. The new list is built in a local
 * vector and moved in only after every mesh is taken and given normals, so a throw keeps the old
 * meshes.
 */
#include "engine/LMO2Brush.h"

#include "engine/LMO2_3ds.h"

void TLMOBrush::LoadFromFile(const std::string& fileName) {
  std::vector<std::unique_ptr<TMeshDataNM>> meshes;
  T3DSLoader loader;  // a failure leaves nothing behind: the loader goes with the scope
  loader.LoadFromFile(fileName);
  meshes.resize(size_t(loader.MeshCount));
  for (int32_t i = 0; i < loader.MeshCount; ++i) {
    meshes[size_t(i)] = loader.GetMesh(i);
    meshes[size_t(i)]->CalcNormals();
  }
  loader.Source.reset();
  Meshes = std::move(meshes);
  MeshCount = int32_t(Meshes.size());
}

void TLMOBrush::Rotate(TVec3 angles) {
  for (auto& mesh : Meshes) {
    RotateMesh(*mesh, angles);
    // Rotation moves positions only, so normals are rebuilt from the rotated positions. Scale
    // below does not rebuild them.
    SmoothNormals(*mesh);
  }
}

void TLMOBrush::Scale(TVec3 factors) {
  for (auto& mesh : Meshes) ScaleMesh(*mesh, factors);
}
