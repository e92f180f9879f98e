// LMO2Normals: vector arithmetic for normals. Inputs and results are 32-bit floats.
#pragma once

#include "engine/LMO2Types.h"

TVec3 CrossProduct(TVec3 a, TVec3 b);
TVec3 VecFromTo(TVec3 a, TVec3 b);  // b - a
TVec3 NegateVec3(TVec3 v);
// (B - A) x (C - A), not normalised: length is twice the area, pointing to the side
// from which A, B, C run counter-clockwise.
TVec3 TriangleNormal(const TTriangle& t);
// Divides by the length (summed and rooted in long double, rounded to float first).
// A zero vector is left zero instead of turning into NaNs.
void NormalizeVec3(TVec3& v);
