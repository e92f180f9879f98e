/*
 * Constructors for the packed value types, plus rotation of points in long double with angles
 * converted from degrees. RotateVec3 copies a TVec3 into a T3DPoint, applies the three axis turns
 * and rounds the result back to float.
 */
#include "engine/LMO2Types.h"

#include <cmath>

TVec3 MakeVec3(float x, float y, float z) { return {x, y, z}; }
TTexCoord MakeTexCoord(float u, float v) { return {u, v}; }
TFace MakeFace(int32_t a, int32_t b, int32_t c) { return {a, b, c}; }
TTriangle MakeTriangle(TVec3 a, TVec3 b, TVec3 c) { return {a, b, c}; }
TColor4 MakeColor(float r, float g, float b, float a) { return {r, g, b, a}; }

// Example: 90 degrees becomes about 1.5708 radians.
float DegToRad(float degrees) {
  constexpr long double pi = 3.141592653589793238462643383279502884L;
  return float((long double)degrees / 360.0L * 2.0L * pi);
}

void T3DPoint::RotateX(long double angle) {
  const long double s = std::sin(angle), c = std::cos(angle);
  const long double y = elements_[1], z = elements_[2];
  elements_[1] = c * y - s * z;
  elements_[2] = s * y + c * z;
}

void T3DPoint::RotateY(long double angle) {
  const long double s = std::sin(angle), c = std::cos(angle);
  const long double x = elements_[0], z = elements_[2];
  elements_[0] = c * x - s * z;
  elements_[2] = s * x + c * z;
}

void T3DPoint::RotateZ(long double angle) {
  const long double s = std::sin(angle), c = std::cos(angle);
  const long double x = elements_[0], y = elements_[1];
  elements_[0] = c * x - s * y;
  elements_[1] = s * x + c * y;
}

// Example: (1, 0, 0) with angles (0, 0, 90) comes back as about (0, 1, 0), as only the Z turn
// acts. The turns do not commute, so the X, Y, Z order changes results.
void RotateVec3(TVec3& v, TVec3 angles) {
  T3DPoint point(v.X, v.Y, v.Z);
  point.RotateX(DegToRad(angles.X));
  point.RotateY(DegToRad(angles.Y));
  point.RotateZ(DegToRad(angles.Z));
  v = MakeVec3(float(point.X()), float(point.Y()), float(point.Z()));
}
