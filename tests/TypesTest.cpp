/*
 * Checks that the engine's vector, texture-coordinate, face and colour types carry no padding, so
 * arrays of them can be read as plain floats or ints, and checks the normal helpers: cross
 * products, unnormalised triangle normals, normalisation that leaves a zero vector alone, and the
 * X-then-Y-then-Z order of rotation.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/LMO2Normals.h"
#include "engine/LMO2Types.h"

TEST(ValueTypes, AreTightlyPackedForOpenGL) {
  EXPECT_EQ(sizeof(TVec3), 3 * sizeof(float));
  EXPECT_EQ(sizeof(TTexCoord), 2 * sizeof(float));
  EXPECT_EQ(sizeof(TFace), 3 * sizeof(int32_t));
  EXPECT_EQ(sizeof(TColor4), 4 * sizeof(float));
  EXPECT_EQ(offsetof(TVec3, Z), 8u);
  EXPECT_EQ(offsetof(TColor4, A), 12u);
  TVec3 array[2] = {MakeVec3(1, 2, 3), MakeVec3(4, 5, 6)};
  // TVec3s lie back to back, so float 3 of the array is the second vector's X, 4.
  EXPECT_EQ(reinterpret_cast<const float*>(array)[3], 4.0f);
}

TEST(Normals, CrossAndTriangleNormal) {
  TVec3 c = CrossProduct(MakeVec3(1, 0, 0), MakeVec3(0, 1, 0));
  EXPECT_EQ(c.X, 0);
  EXPECT_EQ(c.Y, 0);
  EXPECT_EQ(c.Z, 1);
  const TVec3 a = MakeVec3(0, 0, 0), b = MakeVec3(1, 0, 0), d = MakeVec3(0, 1, 0);
  EXPECT_EQ(TriangleNormal(MakeTriangle(a, b, d)).Z, 1);
  EXPECT_EQ(TriangleNormal(MakeTriangle(a, d, b)).Z, -1);
  // The normal is not normalised: legs of length 2 give a cross product of 2 × 2 = 4, and swapping
  // the last two corners above flips its sign.
  EXPECT_EQ(TriangleNormal(MakeTriangle(a, MakeVec3(2, 0, 0), MakeVec3(0, 2, 0))).Z, 4);
}

TEST(Normals, NormalizeKeepsZeroVectorZero) {
  TVec3 v = MakeVec3(3, 4, 0);
  NormalizeVec3(v);
  EXPECT_FLOAT_EQ(v.X, 0.6f);
  EXPECT_FLOAT_EQ(v.Y, 0.8f);
  EXPECT_EQ(v.Z, 0.0f);
  TVec3 zero = MakeVec3(0, 0, 0);
  NormalizeVec3(zero);
  EXPECT_EQ(zero.X, 0.0f);
  EXPECT_EQ(zero.Y, 0.0f);
  EXPECT_EQ(zero.Z, 0.0f);
}

TEST(RotateVec3, TurnsAboutXThenYThenZ) {
  struct Case {
    TVec3 v, angles, expected;
  } cases[] = {
      {{1, 0, 0}, {0, 90, 0}, {0, 0, 1}},
      {{1, 0, 0}, {0, 0, 90}, {0, 1, 0}},
      {{0, 1, 0}, {90, 0, 0}, {0, 0, 1}},
      {{0, 1, 0}, {90, 90, 0}, {-1, 0, 0}},  // X first, then Y
  };
  for (const Case& c : cases) {
    TVec3 v = c.v;
    RotateVec3(v, c.angles);
    // A tolerance is needed because the sine and cosine of 90 degrees in floating point leave tiny
    // non-zero parts.
    EXPECT_NEAR(v.X, c.expected.X, 1e-6);
    EXPECT_NEAR(v.Y, c.expected.Y, 1e-6);
    EXPECT_NEAR(v.Z, c.expected.Z, 1e-6);
  }
}
