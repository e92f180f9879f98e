// LMO2Deform: a brush whose selected mesh is drawn with per-frame replacement positions.
//
// Each frame is a full array of positions for the selected mesh; faces, texture
// coordinates and normals stay the mesh's own and are shared by all frames. Per frame:
//   deform.ResetFrame(0); move deform.Frames[0]; SmoothNormalsFrom(mesh, deform.Frames[0]);
//   deform.Draw(0);
// Does not: apply the mesh's material (the caller sets render state), change the mesh's
// own positions, or validate frame numbers (callers use 0..FrameCount-1).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"

class TLMODeformBrush {
 public:
  // frameCount frames of vertexCount zero positions; VertexCount stays 0 until SelectMesh.
  TLMODeformBrush(int32_t frameCount, int32_t vertexCount);
  // As TLMOBrush::LoadFromFile, into Brush.
  void LoadFromFile(const std::string& fileName);
  // Selects Brush->Meshes[index] and sizes every frame to its vertex count (frames are not
  // refilled). std::out_of_range for an index outside the brush.
  void SelectMesh(int32_t index);
  // Every frame gets count positions: kept ones keep their values, new ones are zero.
  void SetVertexCount(int32_t count);
  // Frame := the selected mesh's current positions.
  void ResetFrame(int32_t frame);
  void CopyFrame(int32_t source, int32_t dest);
  // Vertex, normal and texture-coordinate arrays with the frame as positions; one
  // glDrawElements.
  void Draw(int32_t frame) const;

  TMeshDataNM& Mesh() const { return *Brush->Meshes[size_t(MeshIndex)]; }

  std::unique_ptr<TLMOBrush> Brush;  // owned
  int32_t MeshIndex = 0;
  std::vector<TVertexArray> Frames;
  int32_t FrameCount = 0;
  int32_t VertexCount = 0;
};
