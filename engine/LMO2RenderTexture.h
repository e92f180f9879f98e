// LMO2RenderTexture: drawing into the lower-left square of the frame and copying it into a
// texture (glow and feedback passes), and the normal-to-texture-coordinate mapping.
//
// There is no separate buffer: the caller draws into the Size x Size corner of the 800x600
// picture and overdraws it afterwards. Size must not exceed the picture's width and height.
// Does not: save or restore the projection, or clear the corner.
#pragma once

#include <cstdint>

#include "engine/LMO2Types.h"

// New Size x Size RGBA texture, linear filters, no mipmaps; texels undefined until copied.
uint32_t CreateRenderTexture(int32_t size);
// glViewport(0, 0, size, size).
void SetRenderViewport(int32_t size);
// Copies the lower-left size x size pixels of the read buffer into texture (left bound),
// then restores the full-window viewport from GLWindow.
void CopyToTexture(uint32_t texture, int32_t size);
// (N.X * 0.5 + 0.5, N.Y * 0.5 + 0.5); N.Z is not used.
TTexCoord NormalToTexCoord(TVec3 n);
// glClearStencil(0).
void ClearStencilValue();
