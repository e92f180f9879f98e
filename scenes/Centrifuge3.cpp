#include "scenes/Centrifuge3.h"

#include <cmath>

TVec3 CentrifugeEye = {300, 30, 100};
TVec3 CentrifugeUp = {0, 1, 0};
float CentrifugeFlash = 0;

void TurnCentrifugeCamera(TVec3& eye, TVec3& up, float t, float delta) {
  // The turns were once per frame; 60 * delta keeps the 60 fps path on any machine.
  const float frames = 60 * delta;
  const float sinT = std::sin(t), cosT = std::cos(t);
  RotateVec3(eye, MakeVec3(0.7f * sinT * frames, -0.4f * frames, 0));
  RotateVec3(up, MakeVec3(sinT * frames, cosT * frames, 200 * delta));
  eye.Y = 200 * std::fabs(std::sin(2 * t)) + 20;
}

void JumpCentrifugeCamera(TVec3& eye, float r1, float r2) {
  eye = MakeVec3(50 + 180 * r1, 0, 50 + 180 * r2);
}
