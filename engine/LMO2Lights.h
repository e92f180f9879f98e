// LMO2Lights: the one positional light of the lit scenes.
//
// The current light starts as 0 (not a GL light) until SelectLight; the position (W always 1)
// and colours are kept here and sent with glLightfv, so a position is transformed by the
// modelview matrix current at the call.
// Does not: disable lighting, or touch specular light and attenuation.
#pragma once

#include <cstdint>

#include "engine/LMO2Types.h"

void SelectLight(uint32_t light);  // GL_LIGHT0 .. GL_LIGHT7
void SetLightPosition(TVec3 position);
void SetLightColors(TColor4 ambient, TColor4 diffuse);
// Enables the current light at (10, 10, 10) with white ambient and diffuse, then
// GL_LIGHTING and GL_NORMALIZE.
void SetupLight();

// The values last sent (position X, Y, Z, W; colours R, G, B, A).
const float* LightPosition();
TColor4 LightAmbient();
TColor4 LightDiffuse();
uint32_t CurrentLight();
