// LMO2Brush: the brush, the engine meshes of one 3DS file.
//
//   TLMOBrush brush;
//   brush.LoadFromFile("ship.3ds");        // meshes in file order, normals computed
//   brush.Rotate(MakeVec3(0, 90, 0));      // degrees, X then Y then Z; normals redone
//   for (auto& mesh : brush.Meshes) mesh->DrawArrays();
//
// Kept apart from the mesh classes so that the 3DS loader, which makes those meshes, sits
// between them and the brush that drives it.
// Does not: draw (the scenes draw the meshes), or free GL objects (it owns none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/LMO2Classes.h"

// The meshes of one 3DS file, in file order; owns them.
class TLMOBrush {
 public:
  TLMOBrush() = default;
  // Loads through the 3DS loader and computes every mesh's normals. Errors (E3DSError,
  // std::out_of_range) pass through; the brush then keeps the meshes it had.
  void LoadFromFile(const std::string& fileName);
  // RotateMesh (degrees, X then Y then Z) and SmoothNormals on every mesh.
  void Rotate(TVec3 angles);
  // ScaleMesh on every mesh; normals are left as they were.
  void Scale(TVec3 factors);

  std::vector<std::unique_ptr<TMeshDataNM>> Meshes;
  int32_t MeshCount = 0;
};
