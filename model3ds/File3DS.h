// File3DS: the in-memory database of one 3DS file.
//
// Creating a TFile3DS opens the file (or takes a byte buffer), walks the whole chunk tree
// and records key-frame parent names; afterwards only caches change: chunk data read on
// demand, the object index, and mesh records extracted once each. Every size in the file
// is checked against its parent and the file before it is trusted, so a malformed file
// ends in E3DSError naming the problem and its offset, never in an over-read. Parsing and
// extracting every mesh take time linear in the number of chunks, whatever the file's
// shape (many sub-chunks of one parent, many objects, many key-frame nodes).
//
//   TFile3DS file("ship.3ds");
//   for (int i = 0; i < file.Objects->MeshCount(); ++i) use(*file.Objects->GetMesh(i));
//
// Does not: write files (Writer3DS makes the bytes), fill lights, cameras, materials or
// key-frame records, or convert to engine meshes (LMO2_3ds does).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model3ds/Stream3DS.h"
#include "model3ds/Types3DS.h"

class TFile3DS;

// The cached mesh records of one database; only MeshList is ever filled.
class TObjectList {
 public:
  explicit TObjectList(TFile3DS* owner) : Owner(owner) {}
  ~TObjectList() { Clear(); }
  // Number of triangle meshes; counted on first call (and again while it is 0).
  int32_t MeshCount();
  // The cached record of mesh index (extracted on first request), or nullptr when the
  // file has no mesh. An index outside 0..MeshCount()-1 throws std::out_of_range
  // "List index out of bounds (INDEX)".
  TMesh3DS* GetMesh(int32_t index);
  void Clear();

  TFile3DS* Owner;  // not owned
  std::vector<std::unique_ptr<TMesh3DS>> MeshList;
  std::vector<std::unique_ptr<TLight3DS>> OmniList, SpotList;
  std::vector<std::unique_ptr<TCamera3DS>> CameraList;
};

class TKeyFramer {
 public:
  explicit TKeyFramer(TFile3DS* owner) : Owner(owner) {}
  TFile3DS* Owner;
  std::vector<std::unique_ptr<TKFMesh3DS>> MeshMotion;
  std::vector<std::unique_ptr<TKFOmni3DS>> OmniMotion;
  std::vector<std::unique_ptr<TKFSpot3DS>> SpotMotion;
  std::vector<std::unique_ptr<TKFCamera3DS>> CameraMotion;
  std::unique_ptr<TKFAmbient3DS> AmbientMotion;
};

class TMaterialList {
 public:
  explicit TMaterialList(TFile3DS* owner) : Owner(owner) {}
  TFile3DS* Owner;
  std::vector<std::string> List;
};

// The largest model file read: the demo's largest is 0.3 MiB, and parsing takes up to about
// ten times a file's size in memory (a file of nothing but empty chunks).
constexpr uint64_t Max3DSFileBytes = uint64_t(32) << 20;

class TFile3DS {
 public:
  // An empty database: no root, 0 meshes.
  TFile3DS();
  // Reads the whole file and parses it; throws E3DSError ("Cannot open file NAME", "File NAME
  // is larger than 32 MiB" before reading it, size faults with offsets, "Stream read error").
  explicit TFile3DS(const std::string& fileName);
  // Parses bytes held in memory; fileName only names them in messages.
  TFile3DS(std::vector<uint8_t> bytes, const std::string& fileName = "(memory)");
  ~TFile3DS();
  TFile3DS(const TFile3DS&) = delete;
  TFile3DS& operator=(const TFile3DS&) = delete;

  // Stream operations; every read is bounded by the chunk being read.
  void ReadHeader(TChunk3DS* chunk);
  void SkipOwnData(TChunk3DS* chunk);
  // Builds the subtree below parent from the file. Below an extra-data entry (0x8001) the
  // walk is lenient: a foreign tag or a size that does not fit ends that level, not the file.
  void ReadChildren(TChunk3DS* parent, int depth = 0, bool extraData = false);
  void ReadXDataChildren(TChunk3DS* parent, int depth = 0) { ReadChildren(parent, depth, true); }
  // Fills chunk->Data from the file unless it is already set.
  void ReadChunkData(TChunk3DS* chunk);
  // Gives a chunk made in memory an empty record of its tag's kind.
  static void InitChunkData(TChunk3DS* chunk);
  // A text of at most 255 characters (longer ones are cut, the rest skipped to the zero);
  // E3DSError when no zero comes before the end of the chunk being read.
  std::string ReadString();

  std::vector<TNodeList> NodeList;  // only filled while parsing
  TDatabase3DS Database;
  std::unique_ptr<TStream3DS> Stream;
  std::unique_ptr<TMaterialList> Materials;
  std::unique_ptr<TObjectList> Objects;
  std::unique_ptr<TKeyFramer> KeyFramer;
  std::string FileName;

 private:
  void Open(std::unique_ptr<TStream3DS> stream);
  void ParseFile();
  void BuildNodeList();
  void AddNodeFromChunk(TChunk3DS* chunk);
  int16_t GetNodeID(TChunk3DS* chunk);
  void RenumberNodes();
  const TNodeList* FindNodeByID(int16_t id) const;
  void AssignParentNames();
  void ReleaseNodeList() {
    NodeList.clear();
    nodeByID_.clear();
  }

  // Primitive reads, refused (E3DSError) past limit_.
  void ReadBytes(void* buffer, uint64_t count);
  uint8_t ReadByte();
  int16_t ReadWord();
  uint32_t ReadInteger();
  float ReadReal();
  TPoint3DS ReadPoint();
  void ReadKeyHeader(TKeyHeader3DS& key);
  void ReadTrack(TChunk3DS* chunk, TKeyTrackData3DS& track);
  [[noreturn]] void RaiseOverrun(const char* what);
  // The header of the sub-chunk at the stream position inside parent (ending at end);
  // nullptr where a lenient walk stops.
  std::unique_ptr<TChunk3DS> ReadSubChunkHeader(TChunk3DS* parent, uint64_t end, bool extraData);
  // The data record of chunk's tag, read from the stream at the start of its own data.
  std::unique_ptr<TChunkData3DS> ReadRecord(TChunk3DS* chunk);
  std::unique_ptr<TFieldData3DS> ReadFields(TChunk3DS* chunk);
  template <class T>
  std::unique_ptr<TArrayData3DS<T>> ReadArray(TChunk3DS* chunk, uint16_t count);
  // count elements in one read; E3DSError when they cannot fit in what is left of chunk.
  template <class T>
  void ReadBlock(TChunk3DS* chunk, uint64_t count, std::vector<T>& block);

  uint64_t limit_ = 0;            // reads must end at or before this offset
  const TChunk3DS* reading_ = nullptr;  // the chunk being read, for messages
  std::vector<int32_t> nodeByID_;  // while parsing: first NodeList index of each ID, or -1
};

// Mesh extraction over a database's tree and stream.
void UpdateObjectList(TFile3DS& file, TDatabase3DS& database);
int32_t CountMeshes(TFile3DS& file, TDatabase3DS& database);
// Mesh index (counting only named objects that hold a triangle mesh), or all zero when
// there is no such index.
void GetMeshByIndex(TFile3DS& file, TDatabase3DS& database, int32_t index, TMesh3DS& mesh);
void ReadMeshEntry(TFile3DS& file, TChunk3DS* namedObject, TMesh3DS& mesh);
