/*
 * Vector helpers for lighting normals. A face normal is the cross product of two edges from corner
 * A, and normalising divides by a length summed in long double.
 */
#include "engine/LMO2Normals.h"

#include <cmath>

TVec3 CrossProduct(TVec3 a, TVec3 b) {
  return MakeVec3(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

TVec3 VecFromTo(TVec3 a, TVec3 b) { return MakeVec3(b.X - a.X, b.Y - a.Y, b.Z - a.Z); }

TVec3 NegateVec3(TVec3 v) { return MakeVec3(-v.X, -v.Y, -v.Z); }

TVec3 TriangleNormal(const TTriangle& t) {
  return CrossProduct(VecFromTo(t.A, t.B), NegateVec3(VecFromTo(t.C, t.A)));
}

void NormalizeVec3(TVec3& v) {
  const long double x = v.X, y = v.Y, z = v.Z;
  const float length = float(std::sqrt(x * x + y * y + z * z));
  if (length == 0.0f) return;
  v.X /= length;
  v.Y /= length;
  v.Z /= length;
}
