// Room: the model "geo.3ds" twisted every frame by a chain of sine and cosine terms and
// drawn twice (plain, and as a faint red additive sphere-mapped glow), inside the room
// "gridroom.3ds" seen by its own rolling camera, with two pictures pulsing on the events of
// sync track 1 and the title overlay during the first 35 seconds.
//
// Model units, degrees for GL, t = DemoTime seconds inside sin/cos (radians).
// Does not: accumulate deformations (each frame starts from the rest positions).
#pragma once

#include "engine/LMO2Types.h"

// The six assignments, in order, each using the values just written:
//   x += 1.17 z sin 3t;  y += 1.17 x sin 2t;  z += 1.17 y sin 1.7t;
//   x -= y cos(xy/7000); y -= z sin(yz/7000); z -= x cos(zx/7000).
void DeformRoomVertices(TVec3* vertices, int count, float t);

void LoadRoom();    // after the shared resources, before the Centrifuge
void ResetRoom();   // the camera as loading leaves it
void UpdateRoom();  // one frame's camera turn (the previous eye is kept for the room itself)
void DrawRoom();    // draws the frame UpdateRoom made; while the current part is 3
