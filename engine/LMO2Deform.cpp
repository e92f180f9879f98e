/*
 * Keeps per-frame position arrays for one selected mesh of an owned brush and draws that mesh with
 * a chosen frame in place of its positions. SelectMesh sizes every frame to the mesh's vertex
 * count. ResetFrame then copies the rest positions into a frame, and Draw passes the frame along
 * with the mesh's own normals, texture coordinates and faces to DrawClientArrays.
 */
#include "engine/LMO2Deform.h"
#include "engine/LMO2Brush.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

TLMODeformBrush::TLMODeformBrush(int32_t frameCount, int32_t vertexCount)
    : Brush(std::make_unique<TLMOBrush>()),
      Frames(size_t(frameCount), TVertexArray(size_t(vertexCount), TVec3{0, 0, 0})),
      FrameCount(frameCount) {}

void TLMODeformBrush::LoadFromFile(const std::string& fileName) { Brush->LoadFromFile(fileName); }

void TLMODeformBrush::SelectMesh(int32_t index) {
  if (index < 0 || index >= int32_t(Brush->Meshes.size()))
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  MeshIndex = index;
  SetVertexCount(Mesh().VertexCount);
}

void TLMODeformBrush::SetVertexCount(int32_t count) {
  for (TVertexArray& frame : Frames) frame.resize(size_t(count), TVec3{0, 0, 0});
  VertexCount = count;
}

void TLMODeformBrush::ResetFrame(int32_t frame) {
  const TVertexArray& rest = Mesh().Vertices;
  // Same values as a fresh copy, without a new allocation every frame.
  TVertexArray& target = Frames[size_t(frame)];
  // At most VertexCount positions are copied: with VertexCount 8 and 6 rest positions, 6 are
  // copied and resize adds 2 zeros; with VertexCount 4, only the first 4 are copied.
  target.assign(rest.begin(), rest.begin() + std::min<ptrdiff_t>(VertexCount, ptrdiff_t(rest.size())));
  target.resize(size_t(VertexCount), TVec3{0, 0, 0});
}

void TLMODeformBrush::CopyFrame(int32_t source, int32_t dest) {
  // Bounded by VertexCount, not by the frame length: after constructing with (2, 100), VertexCount
  // is still 0, so nothing is copied until SelectMesh.
  for (int32_t i = 0; i < VertexCount; ++i) Frames[size_t(dest)][size_t(i)] = Frames[size_t(source)][size_t(i)];
}

void TLMODeformBrush::Draw(int32_t frame) const {
  const TMeshDataNM& mesh = Mesh();
  // The normals belong to the mesh, so they match the frame only after SmoothNormalsFrom has been
  // run on that frame.
  DrawClientArrays(Frames[size_t(frame)].data(), mesh.Normals.data(), mesh.TexCoords.data(), mesh.Faces.data(),
                   mesh.FaceCount);
}
