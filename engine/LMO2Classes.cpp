/*
 * Implements mesh storage, face-weighted normals, vertex welding, transforms and OpenGL drawing
 * for the three mesh levels. Positions, texture coordinates and, in TMeshDataN, normals are
 * parallel arrays that AddVertex and SetSize grow together, while faces index into them. Every
 * normal pass goes through AccumulateNormals, which sums face normals into corners in one sweep
 * over the faces; VertexNormal repeats that sum for a single vertex in the same order. Both array
 * drawing paths, and the deform brush, send their pointers through DrawClientArrays.
 */
#include "engine/LMO2Classes.h"

#include "platform/GLDraw.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/LMO2Normals.h"

namespace {
// Casting to uint32_t turns a negative index into a huge one, so one compare rejects both cases:
// -1 becomes 4294967295 and fails against any real size.
bool FaceInRange(const TFace& face, size_t vertexCount) {
  return uint32_t(face.A) < vertexCount && uint32_t(face.B) < vertexCount &&
         uint32_t(face.C) < vertexCount;
}

// Sums face normals into every corner, faces in order, corners A, B, C: per vertex this
// is the same sequence of float additions as VertexNormal, hence the same bits.
void AccumulateNormals(const TMeshData& mesh, const TVertexArray& positions, TVertexArray& normals) {
  // The normals array takes its length from the positions given, not from VertexCount, and is
  // zeroed so earlier normals never leak into the sums.
  normals.assign(positions.size(), TVec3{0, 0, 0});
  for (int32_t f = 0; f < mesh.FaceCount; ++f) {
    const TFace& face = mesh.Faces[size_t(f)];
    // A skipped face adds to no corner; a vertex reached by no valid face keeps a zero sum.
    if (!FaceInRange(face, positions.size())) continue;
    // Face normals are summed unnormalised and the sum is normalised only once at the end, which
    // keeps the area weighting.
    const TVec3 n = TriangleNormal(GetTriangleFrom(mesh, f, positions));
    // A face that names the same vertex twice adds n to it twice, as VertexNormal also does.
    for (int32_t corner : {face.A, face.B, face.C}) {
      TVec3& sum = normals[size_t(corner)];
      sum.X += n.X;
      sum.Y += n.Y;
      sum.Z += n.Z;
    }
  }
  for (TVec3& normal : normals) NormalizeVec3(normal);
}

// Exact bit patterns of a position, with -0.0 folded onto 0.0 so the two compare equal.
struct TPositionKey {
  uint32_t X, Y, Z;
  bool operator==(const TPositionKey&) const = default;
};

struct TPositionHash {
  size_t operator()(const TPositionKey& k) const {
    // Mixes the three bit patterns with multiplies, shifts and xors. Equality is still decided by
    // operator==, so the hash only affects how keys spread over buckets.
    uint64_t h = (uint64_t(k.X) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k.Y) + 0x632BE59BD9B4E019ull);
    h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull ^ (uint64_t(k.Z) * 0x94D049BB133111EBull);
    return size_t(h ^ (h >> 32));
  }
};

uint32_t KeyBits(float value) {
  // -0.0f == 0.0f is true, so this stores +0.0 bits for both zeros; NaN compares false and keeps
  // its own bits.
  if (value == 0.0f) value = 0.0f;
  uint32_t bits;
  // memcpy copies the float's bit pattern into an integer, which reading it through a cast pointer
  // would not do with defined behaviour.
  std::memcpy(&bits, &value, 4);
  return bits;
}
}  // namespace

TMeshData::~TMeshData() { Clear(); }

int32_t TMeshData::AddVertex(TVec3 position, TTexCoord texCoord) {
  Vertices.push_back(position);
  TexCoords.push_back(texCoord);
  return VertexCount++;
}

void TMeshData::AddFace(TFace face) {
  Faces.push_back(face);
  ++FaceCount;
}

void TMeshData::Clear() {
  Vertices.clear();
  Faces.clear();
  TexCoords.clear();
  VertexCount = 0;
  FaceCount = 0;
}

TTriangle TMeshData::GetTriangle(int32_t faceNo) const { return GetTriangleFrom(*this, faceNo, Vertices); }

void TMeshData::SetSize(int32_t vertexCount, int32_t faceCount) {
  Vertices.resize(size_t(vertexCount), TVec3{0, 0, 0});
  TexCoords.resize(size_t(vertexCount), TTexCoord{0, 0});
  Faces.resize(size_t(faceCount), TFace{0, 0, 0});
  VertexCount = vertexCount;
  FaceCount = faceCount;
}

void TMeshData::Draw() const {
  glBegin(GL_TRIANGLES);
  for (int32_t f = 0; f < FaceCount; ++f) {
    const TFace& face = Faces[size_t(f)];
    for (int32_t corner : {face.A, face.B, face.C}) {
      glTexCoord2f(TexCoords[size_t(corner)].U, TexCoords[size_t(corner)].V);
      glVertex3f(Vertices[size_t(corner)].X, Vertices[size_t(corner)].Y, Vertices[size_t(corner)].Z);
    }
  }
  glEnd();
}

void TMeshData::DrawArrays() const {
  DrawClientArrays(Vertices.data(), nullptr, TexCoords.data(), Faces.data(), FaceCount);
}

TMeshDataN::~TMeshDataN() { Normals.clear(); }

int32_t TMeshDataN::AddVertex(TVec3 position, TTexCoord texCoord) {
  // Pushing a zero normal keeps Normals the same length as Vertices and TexCoords.
  Normals.push_back(TVec3{0, 0, 0});
  return TMeshData::AddVertex(position, texCoord);
}

void TMeshDataN::SetSize(int32_t vertexCount, int32_t faceCount) {
  TMeshData::SetSize(vertexCount, faceCount);
  Normals.resize(size_t(vertexCount), TVec3{0, 0, 0});
  // Every normal is recomputed, including those of kept vertices, so the normals always match the
  // current faces.
  CalcNormals();
}

void TMeshDataN::CalcNormals() { SmoothNormals(*this); }

// This walks every face for one vertex, so filling all normals this way costs vertices times
// faces; CalcNormals gives the same bits in one pass.
TVec3 TMeshDataN::VertexNormal(int32_t index) const {
  TVec3 sum{0, 0, 0};
  for (int32_t f = 0; f < FaceCount; ++f) {
    const TFace& face = Faces[size_t(f)];
    if (!FaceInRange(face, Vertices.size())) continue;
    const TVec3 n = TriangleNormal(GetTriangle(f));
    for (int32_t corner : {face.A, face.B, face.C}) {
      if (corner != index) continue;
      sum.X += n.X;
      sum.Y += n.Y;
      sum.Z += n.Z;
    }
  }
  NormalizeVec3(sum);
  return sum;
}

void TMeshDataN::Draw() const {
  for (int32_t f = 0; f < FaceCount; ++f) {
    const TFace& face = Faces[size_t(f)];
    glBegin(GL_TRIANGLES);
    for (int32_t corner : {face.A, face.B, face.C}) {
      const size_t i = size_t(corner);
      glTexCoord2f(TexCoords[i].U, TexCoords[i].V);
      glNormal3f(Normals[i].X, Normals[i].Y, Normals[i].Z);
      glVertex3f(Vertices[i].X, Vertices[i].Y, Vertices[i].Z);
    }
    glEnd();
  }
}

void TMeshDataN::DrawArrays() const {
  DrawClientArrays(Vertices.data(), Normals.data(), TexCoords.data(), Faces.data(), FaceCount);
}

// Created here so Draw can call Apply without a null check. The :: names the type, since the
// member shadows it inside the class.
TMeshDataNM::TMeshDataNM() : Material(std::make_unique<::Material>()) {}

TMeshDataNM::~TMeshDataNM() = default;

void TMeshDataNM::Draw() const {
  Material->Apply();
  TMeshDataN::Draw();
}

void TMeshDataNM::DrawArrays() const { TMeshDataN::DrawArrays(); }

// Corners are used unchecked; AccumulateNormals and VertexNormal call this only after FaceInRange
// passes.
TTriangle GetTriangleFrom(const TMeshData& mesh, int32_t faceNo, const TVertexArray& vertices) {
  const TFace& face = mesh.Faces[size_t(faceNo)];
  return MakeTriangle(vertices[size_t(face.A)], vertices[size_t(face.B)], vertices[size_t(face.C)]);
}

void SmoothNormals(TMeshDataN& mesh) { AccumulateNormals(mesh, mesh.Vertices, mesh.Normals); }

// mesh.Normals takes the length of vertices, since AccumulateNormals sizes it from the positions
// passed in.
void SmoothNormalsFrom(TMeshDataN& mesh, const TVertexArray& vertices) {
  AccumulateNormals(mesh, vertices, mesh.Normals);
}

// Two passes: the first maps each position key to the last index holding it, and the second points
// each vertex at that index. For example, with vertices 0, 2 and 5 at one point, face {0, 2, 1}
// becomes {5, 5, 1}.
void WeldVertices(TMeshData& mesh) {
  const size_t count = mesh.Vertices.size();
  std::unordered_map<TPositionKey, int32_t, TPositionHash> highest;
  highest.reserve(count);
  std::vector<int32_t> target(count);
  auto keyOf = [&](size_t i) {
    const TVec3& v = mesh.Vertices[i];
    return TPositionKey{KeyBits(v.X), KeyBits(v.Y), KeyBits(v.Z)};
  };
  // NaN vertices are kept out of the map and map to themselves; otherwise two NaNs with the same
  // bits would share a key and merge.
  auto isNaN = [&](size_t i) {
    const TVec3& v = mesh.Vertices[i];
    return std::isnan(v.X) || std::isnan(v.Y) || std::isnan(v.Z);
  };
  for (size_t i = 0; i < count; ++i)
    if (!isNaN(i)) highest[keyOf(i)] = int32_t(i);  // later indices overwrite earlier ones
  // The lookup always finds its key, because the first pass inserted every non-NaN key.
  for (size_t i = 0; i < count; ++i) target[i] = isNaN(i) ? int32_t(i) : highest[keyOf(i)];
  for (int32_t f = 0; f < mesh.FaceCount; ++f) {
    TFace& face = mesh.Faces[size_t(f)];
    for (int32_t* corner : {&face.A, &face.B, &face.C})
      if (uint32_t(*corner) < count) *corner = target[size_t(*corner)];
  }
}

void RotateMesh(TMeshData& mesh, TVec3 angles) {
  for (int32_t i = 0; i < mesh.VertexCount; ++i) RotateVec3(mesh.Vertices[size_t(i)], angles);
}

void ScaleMesh(TMeshData& mesh, TVec3 factors) {
  for (int32_t i = 0; i < mesh.VertexCount; ++i) {
    TVec3& v = mesh.Vertices[size_t(i)];
    v.X *= factors.X;
    v.Y *= factors.Y;
    v.Z *= factors.Z;
  }
}

void DrawClientArrays(const TVec3* positions, const TVec3* normals, const TTexCoord* texCoords,
                      const TFace* faces, int32_t faceCount) {
  glEnableClientState(GL_VERTEX_ARRAY);
  if (normals) glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  if (normals) glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  // TFace's three signed indices are read as unsigned ints; 10 faces give 30 indices.
  glDrawElements(GL_TRIANGLES, faceCount * 3, GL_UNSIGNED_INT, faces);
  // Disabling the arrays again means a later draw that sets no normal pointer does not read this
  // one.
  glDisableClientState(GL_VERTEX_ARRAY);
  if (normals) glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
