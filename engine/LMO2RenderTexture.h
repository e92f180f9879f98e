// LMO2RenderTexture: drawing into the lower-left square of the frame and copying it into a
// texture (glow and feedback passes), and the normal-to-texture-coordinate mapping.
//
// There is no separate buffer: the caller draws into the Size x Size corner of the picture
// and overdraws it afterwards. Size must not exceed the picture's width and height; sizes
// here are picture pixels (RenderTextureSizeFor scales a size meant for 800x600).
// Does not: save or restore the projection, or clear the corner.
#pragma once

#include <cstdint>

#include "engine/LMO2Types.h"

// New Size x Size RGBA texture, linear filters, no mipmaps; texels undefined until copied.
// 0 when the driver cannot make a texture that large.
uint32_t CreateRenderTexture(int32_t size);
// The picture-pixel size of a render texture that is size texels in the 800x600 picture:
// scaled with the picture, never taller than it, a power of two where the driver lacks
// non-power-of-two textures. Needs the window (and its context).
int32_t RenderTextureSizeFor(int32_t size);
// The rule behind it: round(size * scale), capped at pictureHeight; without
// non-power-of-two textures the next power of two up, or the one below where that would not
// fit in pictureHeight. At least 1.
int32_t ChooseRenderTextureSize(int32_t size, float scale, int32_t pictureHeight,
                                bool nonPowerOfTwo);
// glViewport(0, 0, size, size).
void SetRenderViewport(int32_t size);
// Copies the lower-left size x size pixels of the read buffer into texture (left bound),
// then restores the viewport over the whole picture.
void CopyToTexture(uint32_t texture, int32_t size);
// (N.X * 0.5 + 0.5, N.Y * 0.5 + 0.5); N.Z is not used.
TTexCoord NormalToTexCoord(TVec3 n);
// glClearStencil(0).
void ClearStencilValue();
