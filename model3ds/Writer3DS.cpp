/*
 * Checks every mesh, then encodes them as nested 3DS chunks into one byte vector. TChunkWriter
 * appends values low byte first and keeps a stack of open chunk starts. Begin writes the tag and a
 * zero size; End pops the latest start and patches that size. Begin and End calls must pair in
 * nesting order.
 */
#include "model3ds/Writer3DS.h"

#include <cstring>
#include <stdexcept>

#include "model3ds/Const3DS.h"

namespace {
class TChunkWriter {
 public:
  std::vector<uint8_t> Bytes;

  void U8(uint8_t value) { Bytes.push_back(value); }
  // Low byte first: 0x1234 is written as 34 12.
  void U16(uint16_t value) {
    U8(uint8_t(value & 0xFF));
    U8(uint8_t(value >> 8));
  }
  void U32(uint32_t value) {
    U16(uint16_t(value & 0xFFFF));
    U16(uint16_t(value >> 16));
  }
  // Writes the float's raw bit pattern, low byte first.
  void Real(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
  }
  void Text(const std::string& text) {
    Bytes.insert(Bytes.end(), text.begin(), text.end());
    U8(0);
  }
  // Chunks nest; the size field is patched when the chunk is closed.
  void Begin(uint16_t tag) {
    open_.push_back(Bytes.size());
    U16(tag);
    U32(0);
  }
  void End() {
    const size_t start = open_.back();
    open_.pop_back();
    // The size counts from the tag to the current end, header included: an empty chunk is 6 bytes,
    // and one holding a single U32 is 10.
    const uint32_t size = uint32_t(Bytes.size() - start);
    // The four size bytes sit after the two-byte tag, hence start + 2.
    for (int i = 0; i < 4; ++i) Bytes[start + 2 + size_t(i)] = uint8_t(size >> (8 * i));
  }

 private:
  std::vector<size_t> open_;
};

void CheckMesh(const TMeshOut3DS& mesh) {
  if (mesh.Name.empty() || mesh.Name.size() > 10)
    throw std::invalid_argument("3ds: mesh name must have 1 to 10 characters");
  // The counts are written as U16, so 65535 is the most that fits.
  if (mesh.Points.size() > 65535 || mesh.Faces.size() > 65535)
    throw std::invalid_argument("3ds: mesh '" + mesh.Name + "' has too many points or faces");
  if (mesh.TexVerts.size() != mesh.Points.size())
    throw std::invalid_argument("3ds: mesh '" + mesh.Name + "' needs one texture vertex per point");
  // An empty Smoothing passes here and becomes mask 1 for every face when encoding.
  if (!mesh.Smoothing.empty() && mesh.Smoothing.size() != mesh.Faces.size())
    throw std::invalid_argument("3ds: mesh '" + mesh.Name + "' smoothing masks do not match faces");
  for (const auto& face : mesh.Faces)
    for (uint16_t index : face)
      if (index >= mesh.Points.size())
        throw std::invalid_argument("3ds: mesh '" + mesh.Name + "' has a face index out of range");
}
}  // namespace

std::vector<uint8_t> Encode3DS(const std::vector<TMeshOut3DS>& meshes) {
  // Every mesh is validated before any byte is written, so a bad mesh throws without leaving
  // partial output.
  for (const TMeshOut3DS& mesh : meshes) CheckMesh(mesh);
  TChunkWriter out;
  out.Begin(Tag3DS::M3DMAGIC);
  out.Begin(Tag3DS::M3D_VERSION);
  out.U32(3);
  out.End();
  out.Begin(Tag3DS::MDATA);
  out.Begin(Tag3DS::MESH_VERSION);
  out.U32(3);
  out.End();
  out.Begin(Tag3DS::MASTER_SCALE);
  out.Real(1.0f);
  out.End();
  for (const TMeshOut3DS& mesh : meshes) {
    out.Begin(Tag3DS::NAMED_OBJECT);
    out.Text(mesh.Name);
    out.Begin(Tag3DS::N_TRI_OBJECT);

    out.Begin(Tag3DS::POINT_ARRAY);
    out.U16(uint16_t(mesh.Points.size()));
    for (const auto& point : mesh.Points)
      for (float value : point) out.Real(value);
    out.End();

    out.Begin(Tag3DS::TEX_VERTS);
    out.U16(uint16_t(mesh.TexVerts.size()));
    for (const auto& texVert : mesh.TexVerts)
      for (float value : texVert) out.Real(value);
    out.End();

    out.Begin(Tag3DS::MESH_MATRIX);
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float value : identity) out.Real(value);
    out.End();

    out.Begin(Tag3DS::FACE_ARRAY);
    out.U16(uint16_t(mesh.Faces.size()));
    for (const auto& face : mesh.Faces) {
      for (uint16_t index : face) out.U16(index);
      // Each face is three indices followed by one flags word.
      out.U16(0x0007);
    }
    // Opened before the faces chunk is closed, so the smoothing masks nest inside FACE_ARRAY, one
    // U32 per face.
    out.Begin(Tag3DS::SMOOTH_GROUP);
    for (size_t i = 0; i < mesh.Faces.size(); ++i)
      out.U32(mesh.Smoothing.empty() ? 1u : mesh.Smoothing[i]);
    out.End();
    out.End();  // faces

    out.End();  // triangle mesh
    out.End();  // named object
  }
  out.End();  // mesh data
  out.End();  // main
  return out.Bytes;
}
