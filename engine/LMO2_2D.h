// LMO2_2D: pictures, fades and bitmap text drawn flat over the 3D frame.
//
// Overlay and rectangle coordinates are units of GLWindow.Width x GLWindow.Height (pixels of
// the 800x600 picture; the picture may have PictureScale() pixels per unit) with the origin
// bottom-left and Y up; text Y is measured from the top edge down to the baseline.
// Every drawing call switches to the pixel orthographic projection and back to the engine's
// fixed perspective (45 degrees, aspect 4/3, near 1, far FarPlane); neither projection call
// saves the previous one. Use between BeginOverlayPass and EndOverlayPass.
// Does not: check or report font failures, or restore the projection a scene had set.
#pragma once

#include <cstdint>
#include <string>

#include "engine/LMO2Types.h"

extern uint32_t FontBase;    // first of the 128 display lists of the current font
extern float TextX, TextY;   // position of the last text drawn (pixels; Y from the top)
extern TColor4 TextColour;   // colour of the last text drawn
extern float OverlayAngle;   // degrees, counter-clockwise; used by DrawRotatedOverlay
extern float OverlayPivotX;  // pixels; rotation centre of DrawRotatedOverlay
extern float OverlayPivotY;

// 128 glyph display lists (codes 0..127) of the system font best matching name at size
// units of character height (size * PictureScale() picture pixels, rounded); sets and
// returns FontBase. Needs the window and a current GL context.
uint32_t BuildFont(const char* name, int32_t size, bool bold);
void SetFont(uint32_t base);
// The font file the system picks for a family name (what BuildFont renders); empty if none.
std::string FindFontFile(const char* name, bool bold);
// One line of text at (x, y); nil text draws nothing. Leaves depth test and 2D texturing on.
void PrintText(const char* text, int32_t x, int32_t y, const TColor4& colour);

// Pushes the modelview matrix, resets render state, identity moved 1 unit into the screen.
void BeginOverlayPass();
void EndOverlayPass();  // pops the matrix
// Textured quad, white, alpha blending; leaves 2D texturing on, lighting and depth test on.
void DrawOverlay(uint32_t texture, float x, float y, float w, float h);
// Tinted additive quad turned by OverlayAngle about the pivot; the turn stays on the
// modelview matrix until EndOverlayPass, so later overlays of the pass turn with it.
void DrawRotatedOverlay(uint32_t texture, const TColor4& colour, float x, float y, float w,
                        float h);
// Untextured alpha-blended quad; every switch and the colour are as before afterwards.
void DrawFadeRect(const TColor4& colour, float x, float y, float w, float h);
// Pivot := centre of the window.
void ResetOverlayPivot();
// Angle, pivot and the last text's place and colour as the program starts with them.
void ResetOverlayState();
void SetOrthoProjection();
void SetPerspectiveProjection();
