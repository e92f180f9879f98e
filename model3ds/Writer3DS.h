// Writer3DS: 3DS file bytes holding named triangle meshes, for TFile3DS to read back.
//
// Layout written: main chunk 0x4D4D { version 0x0002 (3); mesh data 0x3D3D { mesh version
// 0x3D3E (3); master scale 0x0100 (1.0); per mesh a named object 0x4000 { triangle mesh
// 0x4100 { points 0x4110, texture vertices 0x4140, local matrix 0x4160 (identity), faces
// 0x4120 { smoothing groups 0x4150 } } } } }. Meshes keep the order given. Every mesh carries
// one texture vertex per point. Faces get the usual flags 0x0007 (all three edges visible).
// Does not: write materials, lights, cameras or key frames, or files (callers save the bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TMeshOut3DS {
  std::string Name;                              // at most 10 characters, as 3DS tools expect
  std::vector<std::array<float, 3>> Points;      // model units, Z up
  std::vector<std::array<float, 2>> TexVerts;    // one per point: U, V (V up)
  std::vector<std::array<uint16_t, 3>> Faces;    // indices into Points, counter-clockwise seen from outside
  std::vector<uint32_t> Smoothing;               // one mask per face, or empty for group 1 everywhere
};

// Throws std::invalid_argument for a mesh the format cannot hold (over 65535 points or faces,
// an index out of range, texture vertices not matching points, an over-long name).
std::vector<uint8_t> Encode3DS(const std::vector<TMeshOut3DS>& meshes);
