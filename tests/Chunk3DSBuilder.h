// Builds 3DS bytes for tests: a tree of chunks whose sizes are computed, or forced to a
// wrong value to show a fault.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

struct TChunkBytes {
  uint16_t tag = 0;
  std::vector<uint8_t> data;
  std::vector<TChunkBytes> children;
  int64_t forcedSize = -1;  // >= 0: written instead of the real size

  TChunkBytes(uint16_t t, std::vector<uint8_t> d = {}, std::vector<TChunkBytes> c = {})
      : tag(t), data(std::move(d)), children(std::move(c)) {}
  TChunkBytes& Size(int64_t size) {
    forcedSize = size;
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> body = data;
    for (const TChunkBytes& child : children) {
      std::vector<uint8_t> c = child.Bytes();
      body.insert(body.end(), c.begin(), c.end());
    }
    const uint32_t size = forcedSize >= 0 ? uint32_t(forcedSize) : uint32_t(body.size() + 6);
    std::vector<uint8_t> out = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(size), uint8_t(size >> 8),
                                uint8_t(size >> 16), uint8_t(size >> 24)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

// Little-endian values and zero-ended texts, concatenated.
class TData3DS {
 public:
  TData3DS& U8(uint8_t v) { bytes_.push_back(v); return *this; }
  TData3DS& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  TData3DS& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  TData3DS& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  TData3DS& Text(const std::string& s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return U8(0);
  }
  operator std::vector<uint8_t>() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A 16-bit count, then every row's reals: point lists and texture vertices.
inline std::vector<uint8_t> CountedReals(std::initializer_list<std::initializer_list<float>> rows) {
  TData3DS d;
  d.U16(uint16_t(rows.size()));
  for (auto row : rows)
    for (float v : row) d.F32(v);
  return d;
}

inline std::vector<uint8_t> PointList(std::initializer_list<std::initializer_list<float>> points) {
  return CountedReals(points);
}

inline std::vector<uint8_t> FaceList(std::initializer_list<std::initializer_list<uint16_t>> faces) {
  TData3DS d;
  d.U16(uint16_t(faces.size()));
  for (auto f : faces) {
    for (uint16_t v : f) d.U16(v);
    d.U16(0);
  }
  return d;
}

inline std::vector<uint8_t> TexVertList(std::initializer_list<std::initializer_list<float>> uvs) {
  return CountedReals(uvs);
}

// A named object holding a triangle mesh with the given sub-chunks.
inline TChunkBytes MeshObject(const std::string& name, std::vector<TChunkBytes> meshChunks,
                              std::vector<TChunkBytes> objectExtras = {}) {
  std::vector<TChunkBytes> objectChildren = std::move(objectExtras);
  objectChildren.insert(objectChildren.begin(), TChunkBytes(0x4100, {}, std::move(meshChunks)));
  return TChunkBytes(0x4000, TData3DS().Text(name), std::move(objectChildren));
}

// 0x4D4D > 0x3D3D > objects, plus optional chunks after the mesh data section.
inline std::vector<uint8_t> File3DSBytes(std::vector<TChunkBytes> objects, std::vector<TChunkBytes> after = {},
                                         uint16_t rootTag = 0x4D4D) {
  std::vector<TChunkBytes> top = {TChunkBytes(0x3D3D, {}, std::move(objects))};
  top.insert(top.end(), after.begin(), after.end());
  return TChunkBytes(rootTag, {}, std::move(top)).Bytes();
}
