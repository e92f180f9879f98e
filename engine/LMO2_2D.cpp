/*
 * Draws the 2D layer over the 3D scene: text from FreeType glyphs compiled into display lists,
 * textured overlays and fade rectangles, all placed in window pixels through SetOrthoProjection.
 * Each draw ends by reloading the perspective projection, because the projection matrix is not
 * saved. BuildFont needs a current context and sets FontBase, which PrintText reads.
 */
#include "engine/LMO2_2D.h"

#include "platform/GLDraw.h"
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/LMO2Materials.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Lumo2.h"

// Glyph code c draws list FontBase + c. BuildFont and SetFont replace the value.
uint32_t FontBase = 0;
float TextX = 0, TextY = 0;
TColor4 TextColour = {0, 0, 0, 0};
float OverlayAngle = 0;
float OverlayPivotX = 0;
float OverlayPivotY = 0;

namespace {

constexpr int GlyphCount = 128;
constexpr uint64_t MaxFontBytes = uint64_t(64) << 20;
constexpr double PerspectiveAspect = 1.3333333333333333;  // 4:3 whatever the window's shape

// Compiles one glyph into the current list: a 1-bit bitmap, bottom row first, placed
// relative to the baseline, followed by the glyph's advance.
void CompileGlyph(FT_Face face, unsigned code, std::vector<uint8_t>& bits) {
  if (FT_Get_Char_Index(face, code) == 0) return;  // control codes draw nothing
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return;
  const FT_GlyphSlot glyph = face->glyph;
  const FT_Bitmap& bitmap = glyph->bitmap;
  // Rows are whole bytes of 1-bit pixels, so a glyph 9 pixels wide takes 2 bytes per row.
  const int rowBytes = (int(bitmap.width) + 7) / 8;
  // The extra byte keeps data() pointing at storage when a glyph has no rows, such as a space, so
  // glBitmap still runs and applies the advance.
  bits.assign(size_t(rowBytes) * bitmap.rows + 1, 0);
  // FreeType stores rows top first while glBitmap reads bottom first, so row r lands at rows - 1 -
  // r. Only rowBytes per row are copied, as pitch may be wider.
  for (unsigned row = 0; row < bitmap.rows; ++row)
    std::memcpy(bits.data() + size_t(bitmap.rows - 1 - row) * rowBytes,
                bitmap.buffer + ptrdiff_t(row) * bitmap.pitch, size_t(rowBytes));
  // The origin offsets place the bitmap's top bitmap_top above the baseline: 14 rows with a top of
  // 10 reach 4 rows below it. Advances are 26.6 fixed point, hence the division by 64.
  glBitmap(GLsizei(bitmap.width), GLsizei(bitmap.rows), GLfloat(-glyph->bitmap_left),
           GLfloat(int(bitmap.rows) - glyph->bitmap_top), GLfloat(glyph->advance.x) / 64.0f,
           GLfloat(glyph->advance.y) / 64.0f, bits.data());
}

}  // namespace

uint32_t BuildFont(const char* name, int32_t size, bool bold) {
  FontBase = glGenLists(GlyphCount);
  std::string path;
  int index = 0;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Glyphs are bitmaps in picture pixels, so they grow with the picture.
  const long pixels = std::max(1L, std::lround(double(size) * double(PictureScale())));
  // Read through the platform's files, so a path outside ASCII opens on every system.
  std::vector<uint8_t> fontBytes;
  // Each step runs only if the one before it succeeded. fontBytes outlives the face, which reads
  // from that buffer until FT_Done_Face.
  const bool ready = FindFont(name, bold, path, index) && ReadFileBytes(path, fontBytes, MaxFontBytes) &&
                     FT_Init_FreeType(&library) == 0 &&
                     FT_New_Memory_Face(library, fontBytes.data(), FT_Long(fontBytes.size()), index, &face) == 0 &&
                     FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) == 0;
  // Bitmaps are unpacked when the list is compiled, with the rows packed tightly.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<uint8_t> bits;
  // All 128 lists are compiled even when ready is false (empty in that case), so PrintText calls
  // only compiled lists and then draws nothing.
  for (unsigned code = 0; code < GlyphCount; ++code) {
    glNewList(FontBase + code, GL_COMPILE);
    if (ready) CompileGlyph(face, code, bits);
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
  return FontBase;
}

void SetFont(uint32_t base) { FontBase = base; }

std::string FindFontFile(const char* name, bool bold) {
  std::string path;
  int index = 0;
  return FindFont(name, bold, path, index) ? path : std::string();
}

// Position and colour are stored even for a null text. y counts from the window's top, so with
// Height 600 a y of 20 puts the baseline at 580.
void PrintText(const char* text, int32_t x, int32_t y, const TColor4& colour) {
  TextColour = colour;
  TextX = float(x);
  TextY = float(y);
  if (!text) return;
  glDisable(GL_DEPTH_TEST);
  glPushAttrib(GL_LIGHTING_BIT);
  glColor4f(TextColour.R, TextColour.G, TextColour.B, TextColour.A);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  SetOrthoProjection();
  glRasterPos2f(TextX, float(GLWindow.Height) - TextY);
  glPushAttrib(GL_LIST_BIT);
  glListBase(FontBase);
  // Only codes below 128 have lists; a higher byte could name someone else's list.
  const size_t length = std::strlen(text);
  size_t runStart = 0;
  // Each run of codes below 128 goes out with one glCallLists. For the bytes "ab", 0xC3, "c", the
  // calls draw "ab" and then "c".
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || static_cast<unsigned char>(text[i]) >= GlyphCount) {
      if (i > runStart) glCallLists(GLsizei(i - runStart), GL_UNSIGNED_BYTE, text + runStart);
      runStart = i + 1;
    }
  }
  glPopAttrib();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glPopAttrib();
  SetPerspectiveProjection();
  glEnable(GL_DEPTH_TEST);
}

// Pushes the modelview matrix, which EndOverlayPass pops. The two calls must pair, and the overlay
// draws between them share that matrix.
void BeginOverlayPass() {
  glPushMatrix();
  ResetRenderState();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
}

void EndOverlayPass() { glPopMatrix(); }

namespace {

void DrawTexturedQuad(float x, float y, float w, float h) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(x, y, 0);
  glTexCoord2f(1, 0);
  glVertex3f(x + w, y, 0);
  glTexCoord2f(1, 1);
  glVertex3f(x + w, y + h, 0);
  glTexCoord2f(0, 1);
  glVertex3f(x, y + h, 0);
  glEnd();
}

}  // namespace

// Blends by the texture's alpha over the frame; x, y, w and h are window pixels from the
// lower-left corner. Texturing stays enabled afterwards.
void DrawOverlay(uint32_t texture, float x, float y, float w, float h) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  SetOrthoProjection();
  DrawTexturedQuad(x, y, w, h);
  SetPerspectiveProjection();
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
}

// The quad turns OverlayAngle degrees about the pivot and is tinted by colour, then added onto the
// frame with GL_SRC_ALPHA, GL_ONE.
void DrawRotatedOverlay(uint32_t texture, const TColor4& colour, float x, float y, float w,
                        float h) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glColor4f(colour.R, colour.G, colour.B, colour.A);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  SetOrthoProjection();
  // Not undone: the turn accumulates over the rest of the overlay pass.
  glTranslatef(OverlayPivotX, OverlayPivotY, 0);
  glRotatef(OverlayAngle, 0, 0, 1);
  glTranslatef(-OverlayPivotX, -OverlayPivotY, 0);
  DrawTexturedQuad(x, y, w, h);
  SetPerspectiveProjection();
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
}

void DrawFadeRect(const TColor4& colour, float x, float y, float w, float h) {
  // All attributes are pushed and popped, so the enables end as they were. The projection is not
  // an attribute, hence the explicit perspective reload.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  SetOrthoProjection();
  glColor4f(colour.R, colour.G, colour.B, colour.A);
  glBegin(GL_QUADS);
  glVertex3f(x, y, 0);
  glVertex3f(x + w, y, 0);
  glVertex3f(x + w, y + h, 0);
  glVertex3f(x, y + h, 0);
  glEnd();
  SetPerspectiveProjection();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glPopAttrib();
}

void ResetOverlayPivot() {
  OverlayPivotX = float(GLWindow.Width) / 2;
  OverlayPivotY = float(GLWindow.Height) / 2;
}

void ResetOverlayState() {
  OverlayAngle = 0;
  OverlayPivotX = OverlayPivotY = 0;
  TextX = TextY = 0;
  TextColour = {0, 0, 0, 0};
}

void SetOrthoProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, GLWindow.Width, 0, GLWindow.Height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

void SetPerspectiveProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, PerspectiveAspect, 1.0, FarPlane);
  glMatrixMode(GL_MODELVIEW);
}
