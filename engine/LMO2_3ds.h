// LMO2_3ds: turns the triangle meshes of a 3DS file into engine meshes.
//
// Loading protocol (TLMOBrush::LoadFromFile runs it with a loader of its own): LoadFromFile;
// GetMesh(i) for every i below MeshCount; Source.reset(). Positions,
// texture coordinates and faces reach the engine mesh exactly as stored (no axis swap,
// V not flipped, the local matrix not applied), with two repairs the file format allows:
// a face with a corner at or above the point count is dropped (it would be drawn from
// outside the arrays), and points beyond the texture-vertex list get (0, 0).
// Does not: compute normals (the brush does), or catch errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/LMO2Classes.h"
#include "model3ds/File3DS.h"

class T3DSLoader {
 public:
  // Source := the file's database; MeshCount := its triangle-mesh count. E3DSError passes.
  void LoadFromFile(const std::string& fileName);
  void LoadFromBytes(std::vector<uint8_t> bytes, const std::string& name = "(memory)");
  // A new engine mesh (owned by the caller) from mesh index of Source, which must be
  // alive; std::out_of_range "List index out of bounds (INDEX)" outside 0..MeshCount-1.
  std::unique_ptr<TMeshDataNM> GetMesh(int32_t index);

  std::unique_ptr<TFile3DS> Source;  // freed by the caller when done
  int32_t MeshCount = 0;
};
