/*
 * Builds, searches and frees chunk trees linked through Children and Sibling, and makes and frees
 * chunk lists and mesh records. A node owns its data, sub-chunks and later siblings, so
 * ReleaseChunk on a root frees the whole tree. Raise3DSError calls any hook set by
 * SetErrorBeep3DS, then throws.
 */
#include "model3ds/Utils3DS.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "model3ds/Const3DS.h"

namespace {
TErrorBeep3DS errorBeep = nullptr;  // installed by the program; silent when empty

// Ranks PARENT_NAME below all other tags so AddChildOrdered keeps those chunks last.
int Rank(uint16_t tag) { return tag == Tag3DS::PARENT_NAME ? 0 : 1; }

}  // namespace

TChunk3DS* NewChunk() { return new TChunk3DS(); }

void AddChild(TChunk3DS* parent, TChunk3DS* child) {
  TChunk3DS** link = &parent->Children;
  while (*link) link = &(*link)->Sibling;
  *link = child;
}

// Passes every sibling of equal or higher rank: with children [A, P], where P is a PARENT_NAME
// chunk, a new B goes between them and a new P goes after P.
void AddChildOrdered(TChunk3DS* parent, TChunk3DS* child) {
  TChunk3DS** link = &parent->Children;
  while (*link && Rank((*link)->Tag) >= Rank(child->Tag)) link = &(*link)->Sibling;
  child->Sibling = *link;
  *link = child;
}

TChunk3DS* FindChunk(TChunk3DS* start, uint16_t tag) {
  if (!start) return nullptr;
  if (start->Tag == tag) return start;
  // Recursion only goes down (depth is bounded by the walk); siblings are a loop.
  for (TChunk3DS* child = start->Children; child; child = child->Sibling)
    if (TChunk3DS* found = FindChunk(child, tag)) return found;
  return nullptr;
}

TChunk3DS* FindNextChunk(TChunk3DS* start, uint16_t tag) {
  while (start && start->Tag != tag) start = start->Sibling;
  return start;
}

void ReleaseChunkData(TChunk3DS* chunk) {
  if (!chunk) return;
  delete chunk->Data;
  chunk->Data = nullptr;
}

// Recurses only into children and loops over siblings; the caller's pointer ends nullptr.
void ReleaseChunk(TChunk3DS*& chunk) {
  while (chunk) {
    TChunk3DS* next = chunk->Sibling;
    ReleaseChunk(chunk->Children);
    ReleaseChunkData(chunk);
    delete chunk;
    chunk = next;
  }
}

void InitChunkList(TChunkList3DS*& list, int32_t count) {
  list = new TChunkList3DS();
  list->Count = count;
  // A negative count gives no entries but Count keeps it.
  list->Entries.resize(size_t(std::max(count, 0)));
}

void ReleaseChunkList(TChunkList3DS*& list) {
  delete list;
  list = nullptr;
}

void SetErrorBeep3DS(TErrorBeep3DS beep) { errorBeep = beep; }

void Raise3DSError(const std::string& message) {
  if (errorBeep) errorBeep();
  throw E3DSError(message);
}

// Options 2, 64 and 16 add texture vertices, point flags and smoothing groups sized from the
// counts.
void InitMesh(uint16_t numPoints, uint16_t numFaces, uint32_t options, TMesh3DS& mesh) {
  mesh = TMesh3DS();
  mesh.NumPoints = numPoints;
  mesh.NumFaces = numFaces;
  TMapInfo3DS& map = mesh.Mapping;
  map.TileU = map.TileV = map.Scale = 1.0f;
  map.PlanarWidth = map.PlanarHeight = map.CylinderHeight = 1.0f;
  map.Matrix[0] = map.Matrix[4] = 1.0f;
  mesh.Points.assign(numPoints, TPoint3DS{0, 0, 0});
  mesh.FaceList.assign(numFaces, TFace3DS{0, 1, 2, 0});
  if (options & 2) {
    mesh.NumTexVerts = numPoints;
    mesh.TexVerts.assign(numPoints, TTexVert3DS{0, 0});
  }
  if (options & 64) {
    mesh.NumPointFlags = numPoints;
    mesh.PointFlags.assign(numPoints, 0);
  }
  if (options & 16) mesh.SmoothGroups.assign(numFaces, 0);
}

void ReleaseMeshArrays(TMesh3DS& mesh, uint32_t options) {
  // Exchanging with an empty vector frees storage too; counts such as NumPoints stay unchanged.
  auto release = [](auto& block) { std::exchange(block, {}); };
  if (options & 1) release(mesh.Points);
  if (options & 2) release(mesh.TexVerts);
  if (options & 4) release(mesh.FaceList);
  if (options & 8) release(mesh.MaterialGroups);
  if (options & 16) release(mesh.SmoothGroups);
  if (options & 32) release(mesh.ProcData);
  if (options & 64) release(mesh.PointFlags);
}

void ReleaseMesh(TMesh3DS*& mesh) {
  // 255 covers all seven option bits.
  if (mesh) ReleaseMeshArrays(*mesh, 255);
  delete mesh;
  mesh = nullptr;
}
