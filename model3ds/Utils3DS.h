// Utils3DS: chunk-tree nodes and searches, the error convention, and mesh records.
//
// Searches: FindChunk is a pre-order depth-first search of the subtree at start (start
// included, its siblings not); FindNextChunk walks the sibling chain from start. The usual
// visit of all chunks of a tag below a parent: FindChunk for the first, then FindNextChunk
// from each found chunk's Sibling.
// Does not: read the stream itself or extract meshes (File3DS does), or catch anything.
#pragma once

#include <cstdint>
#include <string>

#include "model3ds/Types3DS.h"

TChunk3DS* NewChunk();
void AddChild(TChunk3DS* parent, TChunk3DS* child);
// Inserts before the first sibling of lower rank; the parent-name chunk ranks lowest.
void AddChildOrdered(TChunk3DS* parent, TChunk3DS* child);
TChunk3DS* FindChunk(TChunk3DS* start, uint16_t tag);
TChunk3DS* FindNextChunk(TChunk3DS* start, uint16_t tag);
void ReleaseChunkData(TChunk3DS* chunk);
// Frees the node, its subtree and all its later siblings; chunk becomes nullptr.
void ReleaseChunk(TChunk3DS*& chunk);
void InitChunkList(TChunkList3DS*& list, int32_t count);
void ReleaseChunkList(TChunkList3DS*& list);

// The error beep that precedes every format error. Silent by default on this platform;
// a program may install a sound (tests count calls). nullptr: silent.
using TErrorBeep3DS = void (*)();
void SetErrorBeep3DS(TErrorBeep3DS beep);
// Beeps, then throws E3DSError(message).
[[noreturn]] void Raise3DSError(const std::string& message);


// Options bits: 1 Points, 2 TexVerts, 4 FaceList, 8 MaterialGroups, 16 SmoothGroups,
// 32 ProcData, 64 PointFlags.
void InitMesh(uint16_t numPoints, uint16_t numFaces, uint32_t options, TMesh3DS& mesh);
void ReleaseMeshArrays(TMesh3DS& mesh, uint32_t options);
void ReleaseMesh(TMesh3DS*& mesh);
