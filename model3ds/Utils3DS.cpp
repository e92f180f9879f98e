#include "model3ds/Utils3DS.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "model3ds/Const3DS.h"
#include "model3ds/File3DS.h"

namespace {
TErrorBeep3DS errorBeep = nullptr;  // installed by the program; silent when empty

int Rank(uint16_t tag) { return tag == Tag3DS::PARENT_NAME ? 0 : 1; }

// Takes the data record of chunk as the given kind, or nullptr when it has another kind.
template <class T>
T* DataAs(TChunk3DS* chunk) {
  return chunk ? dynamic_cast<T*>(chunk->Data) : nullptr;
}

bool HasDirectChild(TChunk3DS* object, uint16_t tag) {
  return FindNextChunk(object->Children, tag) != nullptr;
}
}  // namespace

TChunk3DS* NewChunk() { return new TChunk3DS(); }

void AddChild(TChunk3DS* parent, TChunk3DS* child) {
  TChunk3DS** link = &parent->Children;
  while (*link) link = &(*link)->Sibling;
  *link = child;
}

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

void UpdateObjectList(TFile3DS& file, TDatabase3DS& database) {
  if (!database.ObjectListDirty) return;
  ReleaseChunkList(database.ObjectList);
  TChunk3DS* meshData = FindChunk(database.Root, Tag3DS::MDATA);
  int32_t count = 0;
  for (TChunk3DS* object = FindChunk(meshData, Tag3DS::NAMED_OBJECT); object;
       object = FindNextChunk(object->Sibling, Tag3DS::NAMED_OBJECT))
    ++count;
  InitChunkList(database.ObjectList, count);
  if (!meshData) return;
  int32_t i = 0;
  for (TChunk3DS* object = FindChunk(meshData, Tag3DS::NAMED_OBJECT); object;
       object = FindNextChunk(object->Sibling, Tag3DS::NAMED_OBJECT), ++i) {
    file.ReadChunkData(object);
    TFieldData3DS* data = DataAs<TFieldData3DS>(object);
    database.ObjectList->Entries[size_t(i)] = {data && !data->Texts.empty() ? data->Texts[0] : "",
                                              object};
  }
  database.ObjectListDirty = false;
}

int32_t CountMeshes(TFile3DS& file, TDatabase3DS& database) {
  UpdateObjectList(file, database);
  if (!database.ObjectList) return 0;
  int32_t count = 0;
  for (const TChunkListEntry3DS& entry : database.ObjectList->Entries)
    if (FindChunk(entry.Chunk, Tag3DS::N_TRI_OBJECT)) ++count;
  return count;
}

void GetMeshByIndex(TFile3DS& file, TDatabase3DS& database, int32_t index, TMesh3DS& mesh) {
  mesh = TMesh3DS();
  if (!database.Root)
    Raise3DSError("The database passed as an argument has not be created yet.");
  if (database.Root->Tag != Tag3DS::M3DMAGIC && database.Root->Tag != Tag3DS::CMAGIC)
    Raise3DSError("The database passed as an argument is the wrong kind of\rdatabase for this function.");
  UpdateObjectList(file, database);
  if (!database.ObjectList) return;
  int32_t meshNo = 0;
  for (const TChunkListEntry3DS& entry : database.ObjectList->Entries) {
    if (!FindChunk(entry.Chunk, Tag3DS::N_TRI_OBJECT)) continue;
    if (meshNo == index) {
      ReadMeshEntry(file, entry.Chunk, mesh);
      return;
    }
    ++meshNo;
  }
}

void ReadMeshEntry(TFile3DS& file, TChunk3DS* namedObject, TMesh3DS& mesh) {
  TChunk3DS* triMesh = FindNextChunk(namedObject->Children, Tag3DS::N_TRI_OBJECT);
  if (!triMesh)
    Raise3DSError(
        "The Name passed to the functions exists but is not the type of object asked for.\r"
        "For example asking for a mesh object with the GetCameraByName3DS function.");
  InitMesh(0, 0, 0, mesh);
  file.ReadChunkData(namedObject);
  if (TFieldData3DS* name = DataAs<TFieldData3DS>(namedObject); name && !name->Texts.empty())
    mesh.Name = name->Texts[0];

  // A later sub-chunk of the same tag replaces the earlier one's values; the earlier
  // blocks are freed by the assignment.
  for (TChunk3DS* sub = triMesh->Children; sub; sub = sub->Sibling) {
    switch (sub->Tag) {
      case Tag3DS::POINT_ARRAY: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TPointData3DS>(sub);
        mesh.NumPoints = data->Count;
        mesh.Points = std::move(data->Block);
        break;
      }
      case Tag3DS::POINT_FLAG_ARRAY: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TPointFlagData3DS>(sub);
        mesh.NumPointFlags = data->Count;
        mesh.PointFlags = std::move(data->Block);
        break;
      }
      case Tag3DS::FACE_ARRAY: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TFaceData3DS>(sub);
        mesh.NumFaces = data->Count;
        mesh.FaceList = std::move(data->Block);
        if (!sub->Children) break;
        if (TChunk3DS* group = FindChunk(sub, Tag3DS::MSH_MAT_GROUP)) {
          uint16_t groupCount = 0;
          for (TChunk3DS* g = group; g; g = FindNextChunk(g->Sibling, Tag3DS::MSH_MAT_GROUP))
            ++groupCount;
          mesh.NumMaterialGroups = groupCount;
          mesh.MaterialGroups.assign(groupCount, TObjMat3DS());
          for (TObjMat3DS& target : mesh.MaterialGroups) {
            file.ReadChunkData(group);
            auto* groupData = DataAs<TMaterialGroupData3DS>(group);
            target.Name = groupData->MaterialName;
            target.NumFaces = groupData->Count;
            target.GroupFaces = std::move(groupData->Faces);
            ReleaseChunkData(group);
            group = FindNextChunk(group->Sibling, Tag3DS::MSH_MAT_GROUP);
          }
        }
        if (TChunk3DS* smooth = FindNextChunk(sub->Children, Tag3DS::SMOOTH_GROUP)) {
          file.ReadChunkData(smooth);
          mesh.SmoothGroups = std::move(DataAs<TSmoothGroupData3DS>(smooth)->Block);
          ReleaseChunkData(smooth);
        }
        if (TChunk3DS* boxMap = FindNextChunk(sub->Children, Tag3DS::MSH_BOXMAP)) {
          file.ReadChunkData(boxMap);
          auto* names = DataAs<TFieldData3DS>(boxMap);
          for (size_t i = 0; i < 6 && i < names->Texts.size(); ++i) mesh.BoxMapNames[i] = names->Texts[i];
          mesh.HasBoxMap = true;
          ReleaseChunkData(boxMap);
        }
        break;
      }
      case Tag3DS::TEX_VERTS: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TTexVertData3DS>(sub);
        mesh.NumTexVerts = data->Count;
        mesh.TexVerts = std::move(data->Block);
        break;
      }
      case Tag3DS::MESH_MATRIX: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TFieldData3DS>(sub);
        std::copy_n(data->Reals.begin(), 12, mesh.LocalMatrix);
        break;
      }
      case Tag3DS::MESH_COLOR:
        file.ReadChunkData(sub);
        mesh.ColorIndex = uint8_t(DataAs<TFieldData3DS>(sub)->Integers[0]);
        break;
      case Tag3DS::MESH_TEXTURE_INFO: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TFieldData3DS>(sub);
        const std::vector<float>& r = data->Reals;  // TileU, TileV, centre, scale, 12, 3
        TMapInfo3DS& map = mesh.Mapping;
        map.MapType = uint16_t(data->Integers[0]);
        map.TileU = r[0];
        map.TileV = r[1];
        map.Center = {r[2], r[3], r[4]};
        map.Scale = r[5];
        std::copy_n(r.begin() + 6, 12, map.Matrix);
        map.PlanarWidth = r[18];
        map.PlanarHeight = r[19];
        map.CylinderHeight = r[20];
        mesh.HasMapping = true;
        break;
      }
      case Tag3DS::PROC_NAME:
        file.ReadChunkData(sub);
        mesh.ProcName = DataAs<TFieldData3DS>(sub)->Texts[0];
        break;
      case Tag3DS::PROC_DATA: {
        file.ReadChunkData(sub);
        auto* data = DataAs<TRawData3DS>(sub);
        mesh.ProcDataSize = data->Length;
        mesh.ProcData = std::move(data->Block);
        break;
      }
      default:
        continue;
    }
    ReleaseChunkData(sub);
  }

  mesh.Hidden = HasDirectChild(namedObject, Tag3DS::OBJ_HIDDEN);
  mesh.LofterVisible = HasDirectChild(namedObject, Tag3DS::OBJ_VIS_LOFTER);
  mesh.NoCastShadows = HasDirectChild(namedObject, Tag3DS::OBJ_DOESNT_CAST);
  mesh.Matte = HasDirectChild(namedObject, Tag3DS::OBJ_MATTE);
  mesh.FastDisplay = HasDirectChild(namedObject, Tag3DS::OBJ_FAST);
  mesh.Procedural = HasDirectChild(namedObject, Tag3DS::OBJ_PROCEDURAL);
  mesh.Frozen = HasDirectChild(namedObject, Tag3DS::OBJ_FROZEN);
  mesh.NoReceiveShadows = HasDirectChild(namedObject, Tag3DS::OBJ_DONT_RCVSHADOW);
}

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
  if (mesh) ReleaseMeshArrays(*mesh, 255);
  delete mesh;
  mesh = nullptr;
}
