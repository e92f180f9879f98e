// Engine meshes, the brush and the deform brush, without GL: growth, normals, welding,
// transformations and frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Deform.h"
#include "engine/LMO2Normals.h"
#include "model3ds/Types3DS.h"
#include "tests/Chunk3DSBuilder.h"
#include "tests/TestSupport.h"

namespace {
// The pairwise definition of welding, kept here as the reference.
void WeldPairwise(TMeshData& mesh) {
  // Every pair i, j at equal positions redirects corners from j to i. The later i wins, so each
  // group ends at its highest index. Example: with positions 1 and 3 equal, i = 1 maps 3 to 1,
  // then i = 3 maps 1 to 3. Because the test compares with !=, NaN never matches, not even itself,
  // while -0.0 matches 0.0.
  for (int32_t i = 0; i < mesh.VertexCount; ++i)
    for (int32_t j = 0; j < mesh.VertexCount; ++j) {
      const TVec3 &a = mesh.Vertices[size_t(i)], &b = mesh.Vertices[size_t(j)];
      if (i == j || a.X != b.X || a.Y != b.Y || a.Z != b.Z) continue;
      for (TFace& face : mesh.Faces)
        for (int32_t* corner : {&face.A, &face.B, &face.C})
          if (*corner == j) *corner = i;
    }
}

// Compares bits, so unlike == it tells -0.0 from 0.0 and treats two identical NaN bit patterns as
// equal.
bool SameBits(TVec3 a, TVec3 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random mesh over a small grid of positions so that many vertices coincide; includes
// -0.0 next to 0.0, NaN positions, degenerate faces, repeated corners and unused vertices.
void FillRandomMesh(TMeshData& mesh, std::mt19937& random, int vertices, int faces) {
  // pickFew draws only from the first five values, so NaN enters only through the z branch. The
  // second pick runs only when the first gives 5, so about one vertex in 36 gets a NaN z.
  const float values[] = {0.0f, -0.0f, 1.0f, -1.5f, 2.25f, NAN};
  std::uniform_int_distribution<int> pick(0, 5), pickFew(0, 4), index(0, vertices - 1);
  for (int v = 0; v < vertices; ++v) {
    const bool nan = pick(random) == 5 && pick(random) == 5;
    mesh.AddVertex(MakeVec3(values[pickFew(random)], values[pickFew(random)], nan ? NAN : values[pickFew(random)]),
                   MakeTexCoord(float(v), 0));
  }
  // Corners are drawn with replacement, so a face may repeat a corner and some vertices may stay
  // unused.
  for (int f = 0; f < faces; ++f) mesh.AddFace(MakeFace(index(random), index(random), index(random)));
}

std::vector<uint8_t> TwoMeshFile() {
  return File3DSBytes({
      MeshObject("square", {TChunkBytes(0x4110, PointList({{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}})),
                            TChunkBytes(0x4140, TexVertList({{0, 0}, {1, 0}, {1, 1}, {0, 1}})),
                            TChunkBytes(0x4120, FaceList({{0, 1, 2}, {0, 2, 3}}))}),
      MeshObject("tri", {TChunkBytes(0x4110, PointList({{0, 0, 0}, {0, 0, 1}, {0, 1, 0}})),
                         TChunkBytes(0x4120, FaceList({{0, 1, 2}}))}),
  });
}
}  // namespace

TEST(Mesh, GrowsParallelArraysAndResizes) {
  TMeshDataN mesh;
  EXPECT_EQ(mesh.AddVertex(MakeVec3(1, 2, 3), MakeTexCoord(4, 5)), 0);
  EXPECT_EQ(mesh.AddVertex(MakeVec3(6, 7, 8), MakeTexCoord(9, 10)), 1);
  // The face (0, 1, 1) repeats a corner, and AddFace accepts it.
  mesh.AddFace(MakeFace(0, 1, 1));
  EXPECT_EQ(mesh.VertexCount, 2);
  EXPECT_EQ(mesh.Normals.size(), 2u);
  EXPECT_EQ(mesh.FaceCount, 1);
  // GetTriangle turns the face's indices into positions. Corner B is vertex 1, at (6, 7, 8).
  EXPECT_EQ(mesh.GetTriangle(0).B.Y, 7);

  // Growing keeps the existing vertices, fills new ones with zeros and grows the normals along
  // with them.
  mesh.SetSize(3, 2);
  EXPECT_EQ(mesh.Vertices[1].Z, 8) << "kept";
  EXPECT_EQ(mesh.Vertices[2].X, 0) << "new";
  EXPECT_EQ(mesh.Normals.size(), 3u);
  EXPECT_EQ(mesh.FaceCount, 2);

  mesh.Clear();
  EXPECT_EQ(mesh.VertexCount, 0);
  EXPECT_TRUE(mesh.Vertices.empty() && mesh.Faces.empty() && mesh.TexCoords.empty());
}

TEST(Mesh, WeldJoinsCornersAtTheHighestIndexOfEqualPositions) {
  TMeshData mesh;
  for (TVec3 p : {MakeVec3(0, 0, 0), MakeVec3(1, 0, 0), MakeVec3(0, 1, 0), MakeVec3(1, 0, 0), MakeVec3(5, 5, 5),
                  MakeVec3(6, 6, 6)})
    mesh.AddVertex(p, MakeTexCoord(0, 0));
  mesh.AddFace(MakeFace(0, 1, 2));
  mesh.AddFace(MakeFace(3, 4, 5));
  // Vertices 1 and 3 share (1, 0, 0), so corner B of face 0 moves from 1 to 3. Face 1 already uses
  // 3.
  WeldVertices(mesh);
  EXPECT_EQ(mesh.Faces[0].A, 0);
  EXPECT_EQ(mesh.Faces[0].B, 3);
  EXPECT_EQ(mesh.Faces[0].C, 2);
  EXPECT_EQ(mesh.Faces[1].A, 3);
  EXPECT_EQ(mesh.VertexCount, 6) << "no vertex is removed";
}

TEST(Mesh, LinearWeldEqualsThePairwiseDefinition) {
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    TMeshData fast, slow;
    // The second mesh is fed by a copy of the generator, so both meshes get the same vertices and
    // faces.
    std::mt19937 copy = random;
    FillRandomMesh(fast, random, 60 + round * 7, 80);
    FillRandomMesh(slow, copy, 60 + round * 7, 80);
    WeldVertices(fast);
    WeldPairwise(slow);
    for (int32_t f = 0; f < fast.FaceCount; ++f) {
      EXPECT_EQ(fast.Faces[size_t(f)].A, slow.Faces[size_t(f)].A);
      EXPECT_EQ(fast.Faces[size_t(f)].B, slow.Faces[size_t(f)].B);
      EXPECT_EQ(fast.Faces[size_t(f)].C, slow.Faces[size_t(f)].C);
    }
  }
}

TEST(Mesh, OnePassNormalsAreBitIdenticalToThePerVertexDefinition) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> coordinate(-10, 10);
  for (int round = 0; round < 10; ++round) {
    TMeshDataN mesh;
    const int vertices = 50 + round * 13;
    std::uniform_int_distribution<int> index(0, vertices - 1);
    for (int v = 0; v < vertices; ++v)
      mesh.AddVertex(MakeVec3(coordinate(random), coordinate(random), coordinate(random)), MakeTexCoord(0, 0));
    for (int f = 0; f < vertices; ++f) {
      const int a = index(random);
      // Some faces repeat a corner; some vertices stay unused.
      mesh.AddFace(MakeFace(a, f % 7 == 0 ? a : index(random), index(random) / 2));
    }
    mesh.CalcNormals();
    int unused = 0;
    for (int32_t v = 0; v < mesh.VertexCount; ++v) {
      const TVec3 expected = mesh.VertexNormal(v);
      // For the bits to match, CalcNormals must add face normals in the same order that
      // VertexNormal does.
      EXPECT_TRUE(SameBits(mesh.Normals[size_t(v)], expected)) << "vertex " << v;
      unused += expected.X == 0 && expected.Y == 0 && expected.Z == 0;
    }
    // An unused vertex gets an all-zero normal, and each round must contain at least one.
    EXPECT_GT(unused, 0) << "the table should cover unused vertices";
  }
}

TEST(Mesh, NormalsOfAFlatSquareAUsedTwiceCornerAndAnUnusedVertex) {
  TMeshDataN square;
  for (TVec3 p : {MakeVec3(0, 0, 0), MakeVec3(1, 0, 0), MakeVec3(1, 1, 0), MakeVec3(0, 1, 0), MakeVec3(9, 9, 9)})
    square.AddVertex(p, MakeTexCoord(0, 0));
  square.AddFace(MakeFace(0, 1, 2));
  square.AddFace(MakeFace(0, 2, 3));
  square.CalcNormals();
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(square.Normals[size_t(v)].X, 0);
    EXPECT_EQ(square.Normals[size_t(v)].Y, 0);
    EXPECT_EQ(square.Normals[size_t(v)].Z, 1);
  }
  // Vertex 4 is in no face, so its normal is exactly +0 in each component.
  EXPECT_TRUE(SameBits(square.Normals[4], MakeVec3(0, 0, 0)));

  // Larger faces weigh more: vertex 0 sums (0,0,4) and (2,0,0); a face that lists one
  // vertex three times adds nothing (its normal is zero).
  TMeshDataN weighted;
  for (TVec3 p : {MakeVec3(0, 0, 0), MakeVec3(2, 0, 0), MakeVec3(0, 2, 0), MakeVec3(0, 0, 1)})
    weighted.AddVertex(p, MakeTexCoord(0, 0));
  weighted.AddFace(MakeFace(0, 1, 2));
  weighted.AddFace(MakeFace(0, 0, 0));
  weighted.AddFace(MakeFace(0, 2, 3));
  weighted.CalcNormals();
  // The sum (2, 0, 4) has length sqrt(20), about 4.47, so the normal comes out at about (0.447, 0,
  // 0.894).
  EXPECT_FLOAT_EQ(weighted.Normals[0].X, 2 / std::sqrt(20.0f));
  EXPECT_FLOAT_EQ(weighted.Normals[0].Y, 0);
  EXPECT_FLOAT_EQ(weighted.Normals[0].Z, 4 / std::sqrt(20.0f));
}

TEST(Mesh, BrushLoadsRotatesAndScales) {
  TTempDir dir;
  WriteBytes(dir / "two.3ds", TwoMeshFile());
  TLMOBrush brush;
  brush.LoadFromFile(dir / "two.3ds");
  ASSERT_EQ(brush.MeshCount, 2);
  EXPECT_EQ(brush.Meshes[0]->Name, "square");
  EXPECT_EQ(brush.Meshes[1]->Name, "tri");
  // The square lies in z = 0 and is wound so its normal is +Z. The triangle's corners (0,0,0),
  // (0,0,1), (0,1,0) give (0,0,1) × (0,1,0) = (-1, 0, 0).
  EXPECT_EQ(brush.Meshes[0]->Normals[3].Z, 1) << "normals computed at load";
  EXPECT_EQ(brush.Meshes[1]->Normals[0].X, -1);

  // A turn of 90 degrees about Z maps (1, 0, 0) to (0, 1, 0).
  brush.Rotate(MakeVec3(0, 0, 90));
  const TVec3 turned = brush.Meshes[0]->Vertices[0];  // was (1, 0, 0)
  EXPECT_NEAR(turned.X, 0, 1e-6);
  EXPECT_NEAR(turned.Y, 1, 1e-6);
  EXPECT_NEAR(brush.Meshes[1]->Normals[0].Y, -1, 1e-6) << "normals recomputed: -X turned to -Y";

  const TVec3 normalBefore = brush.Meshes[1]->Normals[0];
  brush.Scale(MakeVec3(10, 10, 10));
  EXPECT_NEAR(brush.Meshes[0]->Vertices[0].Y, 10, 1e-5);
  // A uniform scale keeps directions, so the normals must match bit for bit.
  EXPECT_TRUE(SameBits(brush.Meshes[1]->Normals[0], normalBefore)) << "scale leaves normals";

  TLMOBrush failed;
  // A missing file throws E3DSError and leaves the brush with no meshes.
  EXPECT_THROW(failed.LoadFromFile(dir / "missing.3ds"), E3DSError);
  EXPECT_EQ(failed.MeshCount, 0);
}

TEST(DeformBrush, FramesAreIndependentCopiesOfTheMesh) {
  TTempDir dir;
  WriteBytes(dir / "two.3ds", TwoMeshFile());
  TLMODeformBrush deform(5, 0);
  // Before loading, no mesh is selected and the vertex count is 0.
  EXPECT_EQ(deform.VertexCount, 0);
  deform.LoadFromFile(dir / "two.3ds");
  deform.SelectMesh(0);
  ASSERT_EQ(deform.Frames.size(), 5u);
  for (const TVertexArray& frame : deform.Frames) {
    ASSERT_EQ(frame.size(), 4u);
    // Vertex 2 of the square is (2, 1, 0), so the zero here shows that SelectMesh sizes the frames
    // without filling them.
    EXPECT_TRUE(SameBits(frame[2], MakeVec3(0, 0, 0)));
  }
  TMeshDataNM& mesh = deform.Mesh();
  const TVertexArray rest = mesh.Vertices;

  // ResetFrame copies the mesh's rest positions into the frame. The mesh's own vertices stay as
  // the rest shape.
  deform.ResetFrame(0);
  deform.Frames[0][2].Z = 7;
  // Frame 0 is copied into frame 1 by value.
  deform.CopyFrame(0, 1);
  deform.Frames[0][2].Z = 8;
  EXPECT_EQ(deform.Frames[1][2].Z, 7) << "copy does not follow later changes";
  // With vertex 2 lifted to z = 8 the square is no longer flat, so the normal at vertex 2 moves
  // off +Z. The normals are written into the mesh, but its positions are not touched.
  SmoothNormalsFrom(mesh, deform.Frames[0]);
  EXPECT_NE(mesh.Normals[2].Z, 1) << "normals follow the deformed frame";
  deform.ResetFrame(0);
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_TRUE(SameBits(deform.Frames[0][i], rest[i]));
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_TRUE(SameBits(mesh.Vertices[i], rest[i])) << "mesh untouched";

  // The triangle has three vertices, so the frames shrink to 3 entries and keep their first ones.
  // That is why frame 1's edit survives.
  deform.SelectMesh(1);
  EXPECT_EQ(deform.VertexCount, 3);
  EXPECT_EQ(deform.Frames[1].size(), 3u);
  EXPECT_EQ(deform.Frames[1][2].Z, 7) << "kept, not refilled";
  // The brush only has meshes 0 and 1.
  EXPECT_THROW(deform.SelectMesh(2), std::out_of_range);
}
