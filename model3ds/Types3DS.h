// Types3DS: the records of the 3DS reader: the chunk tree, chunk data, mesh records.
//
// Ownership: a chunk node owns its data record, its sub-chunks and (through the chain)
// its later siblings; blocks inside records are std::vectors, so "handing a block over"
// is a move and "freeing" is letting the record go. Reals are IEEE 32-bit, kept bit for
// bit as stored; integers are little-endian in the file.
// Does not: read files (File3DS), or convert to engine meshes (LMO2_3ds).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Every failure of the 3DS reader: format errors, bad sizes (with file offsets), a file
// that cannot be opened or ends early.
class E3DSError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPoint3DS {
  float X, Y, Z;
};
struct TTexVert3DS {
  float U, V;
};
// Corner indices into the point list, as stored (unsigned 16-bit), and the edge/wrap flags.
struct TFace3DS {
  uint16_t V1, V2, V3, Flags;
};
static_assert(sizeof(TPoint3DS) == 12 && sizeof(TTexVert3DS) == 8 && sizeof(TFace3DS) == 8,
              "3DS records are read as whole blocks");

// The typed data of one chunk; which kind a chunk gets follows its tag (File3DS.cpp).
struct TChunkData3DS {
  virtual ~TChunkData3DS() = default;
};

// Fixed layouts: the values in record order, by kind. Bytes and 16-bit values are
// widened (16-bit values as signed, so a parent index 0xFFFF reads -1).
struct TFieldData3DS : TChunkData3DS {
  std::vector<int32_t> Integers;
  std::vector<float> Reals;
  std::vector<std::string> Texts;
};

// Counted arrays: point list, point flags, face list, texture vertices, smoothing groups.
template <class T>
struct TArrayData3DS : TChunkData3DS {
  uint16_t Count = 0;
  std::vector<T> Block;  // empty once handed over
};
using TPointData3DS = TArrayData3DS<TPoint3DS>;
using TPointFlagData3DS = TArrayData3DS<uint16_t>;
using TFaceData3DS = TArrayData3DS<TFace3DS>;
using TTexVertData3DS = TArrayData3DS<TTexVert3DS>;
using TSmoothGroupData3DS = TArrayData3DS<uint32_t>;  // Count taken from the chunk size

struct TMaterialGroupData3DS : TChunkData3DS {
  std::string MaterialName;
  uint16_t Count = 0;
  std::vector<uint16_t> Faces;  // indices into the face list; empty when Count is 0
};

// Unlisted tags, procedure data, extra-data entries: Size - 6 bytes as stored.
struct TRawData3DS : TChunkData3DS {
  uint32_t Length = 0;
  std::vector<uint8_t> Block;
};

struct TKeyHeader3DS {
  int32_t Frame;
  uint16_t Flags;  // bits 0..4: which of the five reals below were stored
  float Tension, Continuity, Bias, EaseTo, EaseFrom;
};

// Key tracks 0xB020..0xB029.
struct TKeyTrackData3DS : TChunkData3DS {
  uint16_t Flags = 0;
  uint32_t Reserved[2] = {0, 0};
  uint32_t KeyCount = 0;
  std::vector<TKeyHeader3DS> Keys;
  std::vector<float> Values;            // KeyCount x (3, 4 or 1) reals; none for 0xB026, 0xB029
  std::vector<std::string> MorphNames;  // 0xB026 only
};

// One node of the chunk tree. A new node has every field zero or empty.
struct TChunk3DS {
  uint16_t Tag = 0;
  uint32_t Size = 0;      // the header's size field, header included
  uint32_t Position = 0;  // file offset of the header (0 for the root and in-memory chunks)
  TChunkData3DS* Data = nullptr;  // owned; read on demand
  TChunk3DS* Sibling = nullptr;   // owned: the next chunk with the same parent
  TChunk3DS* Children = nullptr;  // owned: the first sub-chunk
};

struct TChunkListEntry3DS {
  std::string Name;
  TChunk3DS* Chunk = nullptr;  // not owned
};
struct TChunkList3DS {
  int32_t Count = 0;
  std::vector<TChunkListEntry3DS> Entries;
};

struct TDatabase3DS {
  TChunk3DS* Root = nullptr;  // owned; empty until parsed
  bool ObjectListDirty = false;
  TChunkList3DS* ObjectList = nullptr;  // owned; every named object, in file order
  std::vector<TChunk3DS*> MeshObjects;  // built with ObjectList: mesh i's named object
};

struct TMapInfo3DS {
  uint16_t MapType = 0;
  float TileU = 0, TileV = 0;
  TPoint3DS Center{};
  float Scale = 0;
  float Matrix[12] = {};
  float PlanarWidth = 0, PlanarHeight = 0, CylinderHeight = 0;
};

// One material group: faces (indices into FaceList) that use the named material.
struct TObjMat3DS {
  std::string Name;
  uint16_t NumFaces = 0;
  std::vector<uint16_t> GroupFaces;
};

// One triangle mesh as stored in the file: no coordinate change, no index check.
struct TMesh3DS {
  std::string Name;
  bool Hidden = false, LofterVisible = false, Matte = false, NoCastShadows = false;
  bool FastDisplay = false, NoReceiveShadows = false, Frozen = false;
  uint16_t NumPoints = 0;
  std::vector<TPoint3DS> Points;
  uint16_t NumPointFlags = 0;
  std::vector<uint16_t> PointFlags;
  uint16_t NumTexVerts = 0;
  std::vector<TTexVert3DS> TexVerts;
  bool HasMapping = false;
  TMapInfo3DS Mapping;
  float LocalMatrix[12] = {};
  uint16_t NumFaces = 0;
  std::vector<TFace3DS> FaceList;
  std::vector<uint32_t> SmoothGroups;  // one mask per face as stored; no count of its own
  bool HasBoxMap = false;
  std::string BoxMapNames[6];
  uint8_t ColorIndex = 0;
  uint16_t NumMaterialGroups = 0;
  std::vector<TObjMat3DS> MaterialGroups;
  bool Procedural = false;
  uint32_t ProcDataSize = 0;
  std::string ProcName;
  std::vector<uint8_t> ProcData;
};

// One key-frame node while names are resolved.
struct TNodeList {
  int16_t ID = 0;
  uint16_t Tag = 0;
  std::string Name;
  std::string InstanceName;
  int16_t ParentID = 0;  // -1 (0xFFFF in the file): none
};

// Nothing in this system fills lights, cameras or key-frame records; they exist so the
// lists that would hold them have a type.
struct TLight3DS {
  std::string Name;
};
struct TCamera3DS {
  std::string Name;
};
struct TKFMesh3DS {
  std::string Name;
};
struct TKFOmni3DS {
  std::string Name;
};
struct TKFSpot3DS {
  std::string Name;
};
struct TKFCamera3DS {
  std::string Name;
};
struct TKFAmbient3DS {
  std::string Name;
};
