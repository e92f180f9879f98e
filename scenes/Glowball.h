// Glowball: two copies of "glowball.3ds", sphere-mapped with "redcross.jpg" and added by
// their own colour, drawn off-screen into the shared render texture and fed back through
// it three times (a fan that closes as the part ends, then two zoom blurs); the visible
// frame is a dim scrolling band of "flush.jpg" with the glow added and a white flash on
// each event of sync track 1.
//
// Model units; overlay coordinates 800x600 from the bottom-left (while the 512x512 render
// viewport is set they map onto that square); degrees for GL; t = DemoTime,
// delta = FrameDelta seconds.
// Does not: draw anything when the model has no mesh besides the band and the feedback.
#pragma once

#include <cstdint>

#include "engine/LMO2Types.h"

// Fan angle of the feedback pass: t minus the end time of the current part (<= 0 while
// the part plays; t itself when the part table has run out).
inline float GlowballFanAngle(float t, float currentPartEnd) { return t - currentPartEnd; }

void LoadGlowball();    // after the Credits, before the Final; switches clamping off
void ResetGlowball();   // camera, scroll and flash as loading leaves them
void UpdateGlowball();  // one frame's camera turn, scroll and flash
void DrawGlowball();    // draws the frame UpdateGlowball made; while the current part is 4
