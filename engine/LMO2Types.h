// LMO2Types: the small value types the engine, the 3DS import and the scenes pass around.
//
// All components are 32-bit floats (or 32-bit signed indices) and every record is tightly
// packed, because arrays of them go straight to OpenGL (vertex, normal and texture-coordinate
// arrays; glLightfv/glMaterialfv take a TColor4 as four floats).
// Angles given to OpenGL are degrees; angles inside sin/cos are radians.
// Does not: allocate, or know about GL.
#pragma once

#include <cstdint>
#include <vector>

struct TVec3 {
  float X, Y, Z;
};
struct TTexCoord {
  float U, V;
};
// Indices of a triangle's corners in a mesh's vertex array.
struct TFace {
  int32_t A, B, C;
};
struct TTriangle {
  TVec3 A, B, C;
};
// Colours and light parameters, 0 to 1.
struct TColor4 {
  float R, G, B, A;
};
using TVertexArray = std::vector<TVec3>;

static_assert(sizeof(TVec3) == 12 && sizeof(TTexCoord) == 8 && sizeof(TFace) == 12 &&
                  sizeof(TColor4) == 16 && sizeof(TTriangle) == 36,
              "value types are handed to OpenGL as packed arrays");

TVec3 MakeVec3(float x, float y, float z);
TTexCoord MakeTexCoord(float u, float v);
TFace MakeFace(int32_t a, int32_t b, int32_t c);
TTriangle MakeTriangle(TVec3 a, TVec3 b, TVec3 c);
TColor4 MakeColor(float r, float g, float b, float a);

// Degrees to radians: x / 360 * 2*pi in long double, rounded to float.
float DegToRad(float degrees);

// Extended-precision point (X, Y, Z, W=1) used for rotations; W is never read.
class T3DPoint {
 public:
  T3DPoint(long double x, long double y, long double z) : elements_{x, y, z, 1.0L} {}
  long double X() const { return elements_[0]; }
  long double Y() const { return elements_[1]; }
  long double Z() const { return elements_[2]; }
  // Angles in radians. RotateY shares the sign pattern of the other two, so in a
  // right-handed system it turns by -angle about Y; camera paths rely on that.
  void RotateX(long double angle);
  void RotateY(long double angle);
  void RotateZ(long double angle);

 private:
  long double elements_[4];
};

// Rotates v in place by angles.X, angles.Y, angles.Z degrees, in that fixed order.
void RotateVec3(TVec3& v, TVec3 angles);
