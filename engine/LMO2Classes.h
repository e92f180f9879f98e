// LMO2Classes: the engine's triangle meshes.
//
// A mesh keeps parallel arrays (positions, texture coordinates, normals from TMeshDataN
// on) indexed by vertex, and faces as three signed 32-bit vertex indices; every array is
// tightly packed and handed to OpenGL in place. Faces are trusted to index inside the
// arrays: the 3DS loader drops any face that does not.
//
// Does not: apply materials in DrawArrays (callers set render state), or free GL objects
// (it owns none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/LMO2Materials.h"
#include "engine/LMO2Types.h"

class TMeshData {
 public:
  TMeshData() = default;
  virtual ~TMeshData();
  TMeshData(const TMeshData&) = delete;
  TMeshData& operator=(const TMeshData&) = delete;

  // Appends a vertex; returns its index (the old VertexCount).
  virtual int32_t AddVertex(TVec3 position, TTexCoord texCoord);
  // Immediate mode: one glBegin(GL_TRIANGLES) for all faces; texture coordinate, vertex.
  virtual void Draw() const;
  // Resizes to the given counts; kept elements keep their values, new ones are zero.
  virtual void SetSize(int32_t vertexCount, int32_t faceCount);
  // Vertex and texture-coordinate arrays, one glDrawElements; no material applied.
  virtual void DrawArrays() const;

  void AddFace(TFace face);
  void Clear();
  TTriangle GetTriangle(int32_t faceNo) const;

  TVertexArray Vertices;
  std::vector<TFace> Faces;
  std::vector<TTexCoord> TexCoords;
  int32_t VertexCount = 0;
  int32_t FaceCount = 0;
  std::string Name;
};

class TMeshDataN : public TMeshData {
 public:
  TMeshDataN() = default;
  ~TMeshDataN() override;
  // As TMeshData's, and the new vertex's normal is (0, 0, 0).
  int32_t AddVertex(TVec3 position, TTexCoord texCoord) override;
  // Immediate mode, one glBegin/glEnd per face: texture coordinate, normal, vertex.
  void Draw() const override;
  // As TMeshData's, then Normals follows and CalcNormals runs.
  void SetSize(int32_t vertexCount, int32_t faceCount) override;
  void DrawArrays() const override;

  // Normals[i] = VertexNormal(i) for every vertex, bit for bit, in one pass over the faces.
  void CalcNormals();
  // The normalised sum of the face normals (unnormalised, so larger faces weigh more) of
  // every face corner equal to index, faces in order; (0, 0, 0) when the sum is zero.
  // A face with a corner outside the vertex array contributes nothing.
  TVec3 VertexNormal(int32_t index) const;

  TVertexArray Normals;
};

class TMeshDataNM : public TMeshDataN {
 public:
  TMeshDataNM();
  ~TMeshDataNM() override;
  // Material.Apply, then TMeshDataN::Draw.
  void Draw() const override;
  // Exactly TMeshDataN::DrawArrays: the caller sets the render state.
  void DrawArrays() const override;

  std::unique_ptr<::Material> Material;  // owned, created with the mesh
};

// One glDrawElements of faceCount faces from tightly packed client arrays; normals may be
// nullptr (no normal array). The client arrays it enables are disabled again.
void DrawClientArrays(const TVec3* positions, const TVec3* normals, const TTexCoord* texCoords,
                      const TFace* faces, int32_t faceCount);
// The triangle of a face with its corners taken from vertices instead of mesh.Vertices.
TTriangle GetTriangleFrom(const TMeshData& mesh, int32_t faceNo, const TVertexArray& vertices);
// Recomputes mesh.Normals from its own positions (same result as CalcNormals).
void SmoothNormals(TMeshDataN& mesh);
// Recomputes mesh.Normals from mesh's faces over other positions of the same length.
void SmoothNormalsFrom(TMeshDataN& mesh, const TVertexArray& vertices);
// Every face corner that refers to a vertex of a set with exactly equal positions (0.0 and
// -0.0 equal, NaN never equal) then refers to the highest-indexed vertex of that set.
// No vertex is removed. Linear time.
void WeldVertices(TMeshData& mesh);
// RotateVec3 on every position (degrees, X then Y then Z); normals untouched.
void RotateMesh(TMeshData& mesh, TVec3 angles);
// Multiplies each position component by the matching factor.
void ScaleMesh(TMeshData& mesh, TVec3 factors);
