#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "platform/Lumo2.h"
#include "tests/TestSupport.h"

namespace {
std::vector<uint8_t> ReadPicture() {
  std::vector<uint8_t> rgb(800 * 600 * 3);
  EXPECT_TRUE(ReadFramePixels(rgb.data(), 800, 600));
  return rgb;
}
const uint8_t* Pixel(const std::vector<uint8_t>& rgb, int x, int yFromTop) {
  return &rgb[(size_t(yFromTop) * 800 + size_t(x)) * 3];
}
}  // namespace

TEST(Window, ContextHasTheRequestedPicture) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  EXPECT_TRUE(DrawingOffscreen());
  EXPECT_EQ(GLWindow.Width, 800);
  EXPECT_EQ(GLWindow.Height, 600);
  EXPECT_EQ(GLWindow.Bits, 32);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 800);
  EXPECT_EQ(viewport[3], 600);
  GLint depthBits = 0, stencilBits = 0, alphaBits = -1;
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
  EXPECT_GE(depthBits, 24);
  EXPECT_GE(stencilBits, 1);
  EXPECT_EQ(alphaBits, 0);
}

TEST(Window, ClearFrameClearsAndResetsModelview) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(1, 2, 3);
  glClearColor(0.0f, 1.0f, 0.0f, 0.0f);
  ClearFrame();
  GLfloat matrix[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
  EXPECT_EQ(matrix[12], 0.0f);
  EXPECT_EQ(matrix[14], 0.0f);
  const std::vector<uint8_t> rgb = ReadPicture();
  EXPECT_EQ(Pixel(rgb, 400, 300)[0], 0);
  EXPECT_EQ(Pixel(rgb, 400, 300)[1], 255);
  // Alpha reads 1 whatever was cleared: the picture has no alpha channel.
  GLubyte rgba[4] = {};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  EXPECT_EQ(rgba[3], 255);
}

TEST(Window, ReadBackIsTopRowFirst) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  // A red rectangle over the top 100 rows, drawn in window pixels.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 800, 600, 0, -1, 1);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1, 0, 0);
  glRecti(0, 0, 800, 100);
  glEnable(GL_DEPTH_TEST);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  const std::vector<uint8_t> rgb = ReadPicture();
  EXPECT_EQ(Pixel(rgb, 400, 50)[0], 255);
  EXPECT_EQ(Pixel(rgb, 400, 550)[0], 0);
  // Presenting (the scaled copy into the window, skipped for hidden windows) must leave the
  // picture bound and intact for the next read-back.
  TWindowOptions window = CurrentWindowOptions();
  for (const bool hidden : {false, true}) {
    window.Hidden = hidden;
    SetWindowOptions(window);
    EXPECT_FALSE(SwapAndPump(GLWindow));
    EXPECT_EQ(Pixel(ReadPicture(), 400, 50)[0], 255) << "hidden " << hidden;
  }
  window.Hidden = true;
  SetWindowOptions(window);
}

TEST(Window, ResizeSceneTreatsHeightZeroAsOne) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  ResizeScene(640, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[3], 1);
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // gluPerspective: m[0] = f / aspect, m[5] = f with f = cot(22.5 degrees).
  EXPECT_NEAR(projection[5] / projection[0], 640.0f, 1e-2f);
  ResizeScene(800, 600);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  EXPECT_NEAR(projection[5] / projection[0], 800.0f / 600.0f, 1e-5f);
  EXPECT_NEAR(projection[5], 2.4142135f, 1e-5f);
}

TEST(Window, InitialStateAsTheSceneExpects) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  InitGL();
  GLint depthFunc = 0, genMode = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &genMode);
  EXPECT_EQ(depthFunc, GL_LEQUAL);
  EXPECT_EQ(genMode, GL_SPHERE_MAP);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[2], 0.4f);
}

// On the party screen nothing may show through: while the fullscreen window is open the
// mouse cursor is hidden and the screensaver held off; the desktop gets its cursor back.
TEST(Window, FullscreenHidesTheCursorAndHoldsOffTheScreensaver) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  KillGLWindow(GLWindow, false);
  TWindowOptions shownOptions;  // shown, fullscreen allowed
  SetWindowOptions(shownOptions);
  TGLWindow shown = SetupGLWindow(800, 600, 32, true, "kivera-tests fullscreen");
  ASSERT_NE(shown.RC, nullptr);
  EXPECT_TRUE(CursorHidden());
  EXPECT_TRUE(ScreenSaverHeld());
  KillGLWindow(shown, true);
  EXPECT_FALSE(CursorHidden());
  // The hidden window every other test in this process draws into, as before.
  TWindowOptions hidden;
  hidden.Hidden = true;
  SetWindowOptions(hidden);
  ASSERT_NE(SetupGLWindow(800, 600, 32, false, "kivera-tests").RC, nullptr);
}

// A failed read-back says why, for the capture's message; a good one clears the reason.
TEST(Window, ReadBackSaysWhyItFailed) {
  if (!EnsureGLContext()) GTEST_SKIP() << "no display";
  std::vector<uint8_t> small(640 * 480 * 3);
  EXPECT_FALSE(ReadFramePixels(small.data(), 640, 480));
  EXPECT_EQ(ReadBackProblem(), "the picture is 800x600, not 640x480");
  ReadPicture();
  EXPECT_EQ(ReadBackProblem(), "");
}
