// The GL tests' guard: NEED_GL() skips a test without a display, and otherwise puts back,
// when the test ends, what the demo's window starts with, so tests sharing one process
// do not see each other's switches, matrices or overlay turn.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "engine/LMO2Materials.h"
#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "tests/TestSupport.h"

struct TRestoreGLDefaults {
  ~TRestoreGLDefaults() {
    ResetRenderState();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_NORMALIZE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    ResizeScene(GLWindow.Width, GLWindow.Height);  // viewport, projection, modelview identity
    OverlayAngle = 0;
    OverlayPivotX = OverlayPivotY = 0;
  }
};

#define NEED_GL()                                       \
  if (!EnsureGLContext()) GTEST_SKIP() << "no display"; \
  TRestoreGLDefaults restoreDefaults
