#include "scenes/Room.h"

#include <cmath>

TVec3 RoomEye = {300, 400, 100};

void DeformRoomVertices(TVec3* vertices, int count, float t) {
  const float swingX = 1.17f * std::sin(3 * t);
  const float swingY = 1.17f * std::sin(2 * t);
  const float swingZ = 1.17f * std::sin(1.7f * t);
  for (int i = 0; i < count; ++i) {
    float x = vertices[i].X, y = vertices[i].Y, z = vertices[i].Z;
    x = x + z * swingX;
    y = y + x * swingY;
    z = z + y * swingZ;
    x = x - y * std::cos(x * y / 7000);
    y = y - z * std::sin(y * z / 7000);
    z = z - x * std::cos(z * x / 7000);
    vertices[i] = MakeVec3(x, y, z);
  }
}
