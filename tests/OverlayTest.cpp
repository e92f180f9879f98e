// Overlays, fades and bitmap text: matrices and switches they leave, pixels read back
// from the 800x600 picture, and the frame loop's counter in a real screenshot.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/LMO2Materials.h"
#include "engine/LMO2Textures.h"
#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "tests/TestSupport.h"
#include "time/SyncWriter.h"

namespace {

// Its destructor puts back the GL state these tests change, even when a test stops early: render
// state, no bound texture, lighting off, depth test on, black clear colour, the window's viewport
// and projection, and an unturned overlay pivot at 0,0.
struct TRestoreGLDefaults {
  ~TRestoreGLDefaults() {
    ResetRenderState();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    ResizeScene(GLWindow.Width, GLWindow.Height);  // viewport and projection
    OverlayAngle = 0;
    OverlayPivotX = OverlayPivotY = 0;
  }
};

// Skips without a GL context; otherwise it declares the restorer, whose destructor runs at the end
// of the test body, so it must come first in each test.
#define NEED_GL()                                       \
  if (!EnsureGLContext()) GTEST_SKIP() << "no display"; \
  TRestoreGLDefaults restoreDefaults

// The picture, top row first, RGB.
struct TFrame {
  std::vector<uint8_t> rgb;
  // x from the left, y from the BOTTOM (the overlay coordinates).
  const uint8_t* At(int x, int y) const { return &rgb[(size_t(599 - y) * 800 + size_t(x)) * 3]; }
  // Any nonzero channel counts as lit.
  bool Lit(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2] > 0; }
};

// A failed read is recorded as a test failure, but the zero-filled buffer is still returned.
TFrame ReadFrame() {
  TFrame frame;
  frame.rgb.resize(800 * 600 * 3);
  EXPECT_TRUE(ReadFramePixels(frame.rgb.data(), 800, 600));
  return frame;
}

void ClearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  ClearFrame();
}

// GL returns the 16 floats column by column, so indices 0 and 5 are the x and y scale and 12 and
// 13 the x and y translation.
std::vector<float> Matrix(GLenum which) {
  GLfloat m[16];
  glGetFloatv(which, m);
  return std::vector<float>(m, m + 16);
}

// A 2x2 texture of one colour, so any filtering samples exactly that colour.
uint32_t SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t pixels[2 * 2 * 4] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
  return CreateTexture(2, 2, GL_RGBA, pixels);
}

// Expects a perspective projection with a 45-degree field of view, aspect 4:3, near 1 and far
// 100000: f = 1 / tan(22.5°) ≈ 2.414, so p[0] ≈ 1.811; p[11] = -1 carries z into w. The matrix
// mode must be left at modelview.
void ExpectPerspective() {
  const std::vector<float> p = Matrix(GL_PROJECTION_MATRIX);
  const float f = float(1.0 / std::tan(22.5 * M_PI / 180.0));
  EXPECT_NEAR(p[0], f / (4.0f / 3.0f), 1e-5);
  EXPECT_NEAR(p[5], f, 1e-5);
  EXPECT_NEAR(p[10], -(100000.0f + 1.0f) / (100000.0f - 1.0f), 1e-5);
  EXPECT_NEAR(p[14], -2.0f * 100000.0f / (100000.0f - 1.0f), 1e-4);
  EXPECT_EQ(p[11], -1.0f);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST(Projections, OrthoIsPixelsOfTheWindowAndPerspectiveIsTheFixedOne) {
  NEED_GL();
  glMatrixMode(GL_PROJECTION);
  SetOrthoProjection();
  const std::vector<float> o = Matrix(GL_PROJECTION_MATRIX);
  // Ortho over the 800x600 window with the origin at the bottom left: 2/800 and 2/600 scale pixels
  // to the -1..1 range, and the -1, -1 translation moves pixel 0,0 to the corner.
  EXPECT_FLOAT_EQ(o[0], 2.0f / 800);
  EXPECT_FLOAT_EQ(o[5], 2.0f / 600);
  EXPECT_FLOAT_EQ(o[10], -1.0f);
  EXPECT_FLOAT_EQ(o[12], -1.0f);
  EXPECT_FLOAT_EQ(o[13], -1.0f);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  glMatrixMode(GL_PROJECTION);
  SetPerspectiveProjection();
  ExpectPerspective();
}

// BeginOverlayPass pushes one modelview entry and switches off blending, 2D texturing and texture
// generation; EndOverlayPass pops back to the 3,4,5 translation loaded here.
TEST(OverlayPass, BeginResetsStateAndMovesIntoTheScreenEndPutsTheMatrixBack) {
  NEED_GL();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(3, 4, 5);
  const std::vector<float> before = Matrix(GL_MODELVIEW_MATRIX);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_GEN_S);
  BeginOverlayPass();
  GLint inside = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &inside);
  EXPECT_EQ(inside, depth + 1);
  const std::vector<float> m = Matrix(GL_MODELVIEW_MATRIX);
  // Identity except for -1 at index 14: a move of one unit into the screen.
  EXPECT_EQ(m, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1}));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EndOverlayPass();
  EXPECT_EQ(Matrix(GL_MODELVIEW_MATRIX), before);
}

TEST(OverlayPass, DrawOverlayBlendsTheTextureIntoItsRectangleAndLeavesTexturingOn) {
  NEED_GL();
  const uint32_t red = SolidTexture(255, 0, 0, 255);
  const uint32_t clear = SolidTexture(0, 255, 0, 0);
  ClearTo(0, 0, 1);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  BeginOverlayPass();
  // Inside the pass the texture, lighting and depth switches stay on after the draw, and blending
  // is off again.
  DrawOverlay(red, 100, 50, 200, 100);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, GLint(red));
  ExpectPerspective();
  // A fully transparent green over the whole window must change no pixel, which needs blending
  // while drawing even though GL_BLEND is off afterwards.
  DrawOverlay(clear, 0, 0, 800, 600);  // alpha 0: nothing changes
  EndOverlayPass();
  const TFrame frame = ReadFrame();
  // Points just inside the rectangle from 100,50, 200 wide and 100 high, read red; points two
  // pixels outside on each side keep the blue clear colour.
  struct TCase {
    int x, y;
    uint8_t r, b;
  } cases[] = {{101, 51, 255, 0},  {298, 148, 255, 0}, {200, 100, 255, 0}, {98, 100, 0, 255},
               {302, 100, 0, 255}, {200, 48, 0, 255},  {200, 152, 0, 255}};
  for (const TCase& c : cases) {
    EXPECT_EQ(frame.At(c.x, c.y)[0], c.r) << c.x << "," << c.y;
    EXPECT_EQ(frame.At(c.x, c.y)[1], 0) << c.x << "," << c.y;
    EXPECT_EQ(frame.At(c.x, c.y)[2], c.b) << c.x << "," << c.y;
  }
}

TEST(OverlayPass, TwoRotatedOverlaysAtTenDegreesTurnTheSecondByTwenty) {
  NEED_GL();
  const uint32_t white = SolidTexture(255, 255, 255, 255);
  ClearTo(0, 0, 0);
  // The pivot is reset to the window centre, 400,300.
  ResetOverlayPivot();
  EXPECT_EQ(OverlayPivotX, 400.0f);
  EXPECT_EQ(OverlayPivotY, 300.0f);
  // With OverlayAngle 10, each DrawRotatedOverlay turns the modelview by another 10 degrees, so
  // the second call draws at 20, as m[0] and m[1], the cosine and sine, show.
  OverlayAngle = 10;
  BeginOverlayPass();
  const TColor4 invisible = MakeColor(1, 1, 1, 0);  // additive with alpha 0 adds nothing
  DrawRotatedOverlay(white, invisible, 0, 0, 800, 600);
  const TColor4 tint = MakeColor(1, 0.5f, 0, 1);
  // The 8-pixel-high bar runs from x 100 to 700 at y 296 to 304, so after turning it lies on the
  // 20-degree line through 400,300.
  DrawRotatedOverlay(white, tint, 100, 296, 600, 8);  // a bar through the pivot
  const std::vector<float> m = Matrix(GL_MODELVIEW_MATRIX);
  EXPECT_NEAR(m[0], std::cos(20 * M_PI / 180), 1e-5);
  EXPECT_NEAR(m[1], std::sin(20 * M_PI / 180), 1e-5);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EndOverlayPass();
  const TFrame frame = ReadFrame();
  // The pixel at a distance along a line through the pivot; 20 degrees at 250 gives 400 + 234.9 →
  // 635 and 300 + 85.5 → 386.
  auto along = [&](float degrees, float distance, int& x, int& y) {
    x = int(std::lround(400 + distance * std::cos(degrees * M_PI / 180)));
    y = int(std::lround(300 + distance * std::sin(degrees * M_PI / 180)));
  };
  int x = 0, y = 0;
  for (float distance : {-250.0f, -120.0f, 120.0f, 250.0f}) {
    along(20, distance, x, y);
    EXPECT_EQ(frame.At(x, y)[0], 255) << "20 degrees at " << distance;
    // The 0.5 green becomes 127 or 128, hence the tolerance of 1.
    EXPECT_NEAR(frame.At(x, y)[1], 128, 1) << "tinted";
    along(10, distance, x, y);
    // At 120 and 250 the 10-degree line lies at least 120 · sin 10° ≈ 21 pixels from the bar, well
    // past its half-height of 4, so a lit pixel there would mean the wrong angle.
    EXPECT_FALSE(frame.Lit(x, y)) << "10 degrees at " << distance;
    along(0, distance, x, y);
    EXPECT_FALSE(frame.Lit(x, y)) << "unturned at " << distance;
  }
}

TEST(OverlayPass, FadeRectAlphaZeroChangesNothingAndOpaqueBlackBlacksOut) {
  NEED_GL();
  const uint32_t red = SolidTexture(255, 0, 0, 255);
  ClearTo(0.2f, 0.4f, 0.6f);
  BeginOverlayPass();
  DrawOverlay(red, 10, 10, 100, 100);
  const TFrame before = ReadFrame();
  // A white fade with alpha 0 must leave every byte of the picture as it was.
  DrawFadeRect(MakeColor(1, 1, 1, 0), 0, 0, 800, 600);
  EXPECT_EQ(ReadFrame().rgb, before.rgb);

  const TColor4 halfBlack = MakeColor(0, 0, 0, 0.5f);
  DrawFadeRect(halfBlack, 0, 0, 400, 600);
  TFrame frame = ReadFrame();
  // Half-black over the left half: the 0.6 blue clear colour, 153, drops to about 76, while the
  // right half keeps its value.
  EXPECT_NEAR(frame.At(200, 300)[2], 153 / 2, 1);
  EXPECT_EQ(frame.At(600, 300)[2], before.At(600, 300)[2]);

  // Opaque black over the whole window zeroes every byte, the red square included.
  DrawFadeRect(MakeColor(0, 0, 0, 1), 0, 0, 800, 600);
  EndOverlayPass();
  frame = ReadFrame();
  EXPECT_EQ(frame.rgb, std::vector<uint8_t>(frame.rgb.size(), 0));
}

TEST(OverlayPass, FadeRectLeavesEverySwitchAndTheColourAsTheyWere) {
  NEED_GL();
  // Once with every switch off and once with all on, DrawFadeRect must give back lighting, depth
  // test, texturing, blending, the blend source factor, the current colour and the perspective
  // projection.
  for (bool on : {false, true}) {
    auto set = [](GLenum cap, bool enable) { enable ? glEnable(cap) : glDisable(cap); };
    set(GL_LIGHTING, on);
    set(GL_DEPTH_TEST, on);
    set(GL_TEXTURE_2D, on);
    set(GL_BLEND, on);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    DrawFadeRect(MakeColor(1, 0, 0, 0.5f), 0, 0, 10, 10);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), on);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), on);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), on);
    EXPECT_EQ(glIsEnabled(GL_BLEND), on);
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_EQ(source, GL_ONE);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.1f);
    EXPECT_FLOAT_EQ(colour[3], 0.4f);
    ExpectPerspective();
  }
}

// ---- text ----

uint32_t DemoFont() {
  // The static builds the font's display lists once in this process, and later tests reuse them;
  // SetFont still runs on every call.
  static const uint32_t base = BuildFont("Times new roman", 12, false);
  SetFont(base);
  return base;
}

// Clears to black, prints white text with its baseline at x, y in one overlay pass, and returns
// the frame.
TFrame PrintAlone(const char* text, int x, int y) {
  ClearTo(0, 0, 0);
  BeginOverlayPass();
  PrintText(text, x, y, MakeColor(1, 1, 1, 1));
  EndOverlayPass();
  return ReadFrame();
}

// Bounding box of the lit pixels (y from the top), or empty.
struct TBox {
  // The edges start inverted so the first lit pixel sets all four; right still below 0 means
  // nothing was lit.
  int left = 800, right = -1, top = 600, bottom = -1;
  bool Empty() const { return right < 0; }
};
TBox LitBox(const TFrame& frame) {
  TBox box;
  // Rows run from the top, and 599 - yTop turns each one into the frame's bottom-up y, so top and
  // bottom come out in screen rows.
  for (int yTop = 0; yTop < 600; ++yTop)
    for (int x = 0; x < 800; ++x)
      if (frame.Lit(x, 599 - yTop)) {
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        box.top = std::min(box.top, yTop);
        box.bottom = std::max(box.bottom, yTop);
      }
  return box;
}

TEST(Text, TheDemoFontIsAMetricCompatibleSerifWith128Lists) {
  NEED_GL();
  // The requested serif name must resolve to a metric-compatible font file.
  EXPECT_NE(FindFontFile("Times new roman", false).find("LiberationSerif-Regular"),
            std::string::npos);
  const uint32_t base = DemoFont();
  EXPECT_NE(base, 0u);
  EXPECT_EQ(FontBase, base);
  // Display lists exist from base to base + 127, one per 7-bit code, and none at base + 128.
  EXPECT_TRUE(glIsList(base) && glIsList(base + 127));
  EXPECT_FALSE(glIsList(base + 128));
}

TEST(Text, DrawsAtTheBaselineMeasuredFromTheTop) {
  NEED_GL();
  DemoFont();
  // Printed at 100,100 with y from the top, the lowest lit row is 99 and glyphs rise at most 12
  // rows, with the left edge within two pixels of x; TextX and TextY keep the position given.
  const TBox box = LitBox(PrintAlone("60 FPS", 100, 100));
  ASSERT_FALSE(box.Empty());
  EXPECT_GE(box.left, 100);
  EXPECT_LE(box.left, 102);
  EXPECT_LT(box.right, 150);
  EXPECT_GT(box.right, 125);
  EXPECT_EQ(box.bottom, 99);  // digits and capitals sit on the baseline
  EXPECT_GE(box.top, 100 - 12);
  EXPECT_EQ(TextX, 100.0f);
  EXPECT_EQ(TextY, 100.0f);
}

TEST(Text, BaselineOnTheBottomEdgeIsDrawnBelowTheWindowNothing) {
  NEED_GL();
  DemoFont();
  // A baseline at 600 puts glyph bottoms on the last row, 599; at 601 nothing shows, and a null or
  // empty string draws nothing either.
  const TBox onEdge = LitBox(PrintAlone("Hg", 10, 600));
  ASSERT_FALSE(onEdge.Empty());
  EXPECT_EQ(onEdge.bottom, 599);
  EXPECT_GE(onEdge.top, 600 - 12);
  EXPECT_TRUE(LitBox(PrintAlone("Hg", 10, 601)).Empty());
  EXPECT_TRUE(LitBox(PrintAlone(nullptr, 10, 100)).Empty());
  EXPECT_TRUE(LitBox(PrintAlone("", 10, 100)).Empty());
}

TEST(Text, BytesAbove127DrawNothingAndTheRestIsDrawn) {
  NEED_GL();
  DemoFont();
  const TFrame plain = PrintAlone("AB", 50, 50);
  const TFrame withHighByte = PrintAlone(
      "A\xC8\xFF"
      "B",
      50, 50);
  EXPECT_FALSE(LitBox(plain).Empty());
  // The high bytes have no display list and draw nothing; the frame equals that of plain AB, so
  // they do not move the pen either.
  EXPECT_EQ(plain.rgb, withHighByte.rgb);
}

TEST(Text, LeavesDepthTestAndTexturingOnTheLightingSwitchAsItWasAndTheTextColour) {
  NEED_GL();
  DemoFont();
  for (bool lighting : {false, true}) {
    // Depth test and texturing are switched off before each PrintText to show it turns them on,
    // while lighting, set either way, must come back as it was.
    lighting ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    PrintText("x", 10, 10, MakeColor(0.5f, 0.25f, 1, 1));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), lighting);
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The current GL colour and TextColour are both left at the colour given to PrintText.
    EXPECT_FLOAT_EQ(colour[1], 0.25f);
    EXPECT_FLOAT_EQ(TextColour.B, 1.0f);
    ExpectPerspective();
  }
}

// ---- the frame loop's counter ----

TEST(FrameLoopText, FpsCounterIsWhiteTextAtOneHundredFromTheTopLeft) {
  // The program runs as a separate process, so this needs only a display, not a GL context here.
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TTempDir dir;
  std::filesystem::create_directory(dir / "data");
  // Eight parts all over before the first frame (0.1 s): it draws no scene, only the
  // cleared picture and the counter.
  TSyncTables sync;
  // The parts end at 0.01, 0.02 … 0.08 s.
  for (int part = 0; part < 8; ++part) sync.Parts.push_back(0.01f * float(part + 1));
  WriteBytes(dir / "data/music.snc", EncodeSync(sync));
  AddGeneratedModels(dir / "data");
  const std::string shot = dir / "fps.png";
  // The counter is turned on, the screenshot is taken at 0.1 s, audio uses the dummy driver, and
  // 120 is the run's limit.
  const TProcessResult run = RunProgram(
      ProgramPath("kivera6-invitro"), {"-fps", "--data", dir / "data", "--screenshot", "0.1", shot},
      {"SDL_AUDIODRIVER=dummy"}, 120);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const TImage shotImage = ReadPng(shot);
  ASSERT_EQ(shotImage.Width, 800);
  ASSERT_EQ(shotImage.Height, 600);
  const std::vector<uint8_t>& rgb = shotImage.Pixels;
  int left = 800, right = -1, top = 600, bottom = -1;
  bool white = false;
  // Rows here come top-first from the PNG, so the box must match the one PrintText gave at
  // 100,100: lowest row 99, top no higher than 88, left edge 100 to 102.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint8_t* p = &rgb[(size_t(y) * 800 + size_t(x)) * 3];
      if (p[0] + p[1] + p[2] == 0) continue;
      // At least one pure white pixel must be among the lit ones.
      white = white || (p[0] == 255 && p[1] == 255 && p[2] == 255);
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  EXPECT_TRUE(white);
  EXPECT_GE(left, 100);
  EXPECT_LE(left, 102);
  EXPECT_EQ(bottom, 99);
  EXPECT_GE(top, 88);
  EXPECT_LT(right, 150);
}

}  // namespace
