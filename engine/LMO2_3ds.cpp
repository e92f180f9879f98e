/*
 * Builds engine meshes from a parsed 3DS file. LoadFromFile or LoadFromBytes keeps the parsed
 * TFile3DS in Source and records its mesh count. GetMesh then copies one mesh record's points,
 * texture coordinates and faces into a new TMeshDataNM, so Source must stay alive until the last
 * GetMesh call.
 */
#include "engine/LMO2_3ds.h"

#include <algorithm>
#include <stdexcept>

void T3DSLoader::LoadFromFile(const std::string& fileName) {
  Source = std::make_unique<TFile3DS>(fileName);
  MeshCount = Source->Objects->MeshCount();
}

void T3DSLoader::LoadFromBytes(std::vector<uint8_t> bytes, const std::string& name) {
  Source = std::make_unique<TFile3DS>(std::move(bytes), name);
  MeshCount = Source->Objects->MeshCount();
}

std::unique_ptr<TMeshDataNM> T3DSLoader::GetMesh(int32_t index) {
  auto mesh = std::make_unique<TMeshDataNM>();
  // An empty Source and an index for which no record comes back both end in the same
  // std::out_of_range.
  const TMesh3DS* record = Source ? Source->Objects->GetMesh(index) : nullptr;
  if (!record) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  // Counts are clamped to the stored lists, so a declared count larger than the data is never read
  // past; for example, NumPoints 10 with 8 stored points gives 8.
  const size_t points = std::min<size_t>(record->NumPoints, record->Points.size());
  const size_t texVerts = std::min<size_t>(record->NumTexVerts, record->TexVerts.size());
  mesh->Vertices.reserve(points);
  mesh->TexCoords.reserve(points);
  mesh->Normals.reserve(points);
  for (size_t i = 0; i < points; ++i) {
    const TPoint3DS& p = record->Points[i];
    const TTexCoord uv = i < texVerts ? MakeTexCoord(record->TexVerts[i].U, record->TexVerts[i].V)
                                      : MakeTexCoord(0, 0);
    mesh->AddVertex(MakeVec3(p.X, p.Y, p.Z), uv);
  }
  const size_t faces = std::min<size_t>(record->NumFaces, record->FaceList.size());
  mesh->Faces.reserve(faces);
  for (size_t i = 0; i < faces; ++i) {
    const TFace3DS& f = record->FaceList[i];
    // Faces are checked against the clamped point count, so no kept face refers to a vertex that
    // was not added.
    if (f.V1 >= points || f.V2 >= points || f.V3 >= points) continue;
    mesh->AddFace(MakeFace(f.V1, f.V2, f.V3));
  }
  mesh->Name = record->Name;
  return mesh;
}
