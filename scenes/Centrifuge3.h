// Centrifuge3: a four-piece model ("centrifuge.3ds") sphere-mapped with the shared white
// and black pictures, two pieces spinning about Y, seen by a camera that circles and bobs
// and jumps to a random place on every event of sync track 1. An off-screen pass of one
// spinning piece, seen upside down, is pasted four times as a faint blue trailing glow;
// an overlay picture and a white flash on each event finish the frame.
//
// Model units, degrees for GL, t = DemoTime and delta = FrameDelta in seconds.
// Does not: read past the model's meshes (a short model draws what it has).
#pragma once

#include "engine/LMO2Types.h"

constexpr int CentrifugeMeshesNeeded = 4;

// The camera's per-frame turns, scaled by 60 * delta so that the path does not depend on
// the frame rate (at 60 frames per second they are exactly -0.4 deg about Y and
// 0.7 sin t about X for the eye, and sin t / cos t deg tilts for the up vector); the up
// vector also spins at 200 deg/s about Z. The eye's height is then set to 200 |sin 2t| + 20.
void TurnCentrifugeCamera(TVec3& eye, TVec3& up, float t, float delta);
// The jump on an event: (50 + 180 r1, 0, 50 + 180 r2), r1 and r2 uniform in [0, 1).
void JumpCentrifugeCamera(TVec3& eye, float r1, float r2);

void LoadCentrifuge();    // after the Room, before the Credits
void ResetCentrifuge();   // the camera and flash as loading leaves them
void UpdateCentrifuge();  // one frame's camera turn, jump on an event (two draws) and flash
void DrawCentrifuge();    // draws the frame UpdateCentrifuge made; while the current part is 2
