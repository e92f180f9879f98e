#include "runtime/FrameDrawing.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/GLDraw.h"
#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "runtime/DemoScenes.h"
#include "time/Sync.h"

namespace {
// The overlay pass of every frame: the counter is AverageFps rounded half-to-even, then
// " FPS", at (100, 100) from the top-left in opaque white; with --dev the time and part.
void DrawOverlayPass(const TFrameOverlay& overlay) {
  BeginOverlayPass();
  const TColor4 white = MakeColor(1, 1, 1, 1);
  if (overlay.showFps) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld FPS", std::lrint(double(overlay.averageFps)));
    PrintText(text, 100, 100, white);
  }
  if (overlay.showTime) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f s  part %d%s", double(DemoTime),
                  int(SyncTrack.CurrentPart()), overlay.paused ? "  paused" : "");
    // Bold, 28 units high on a dark plate, scaled with the picture like everything else.
    constexpr float PlateHeight = 42, CharWidth = 12.5f;
    DrawFadeRect(MakeColor(0, 0, 0, 0.6f), 0, float(GLWindow.Height) - PlateHeight,
                 12 + CharWidth * float(std::strlen(text)), PlateHeight);
    SetFont(overlay.timeFont);
    PrintText(text, 8, 31, white);
    SetFont(overlay.textFont);
  }
  EndOverlayPass();
}

}  // namespace

void DrawFrame(const TFrameOverlay& overlay) {
  ClearFrame();
  DrawDemoScene();
  DrawOverlayPass(overlay);
}

// One frame's GL calls with nothing drawn: the scissor box is shut, so the rasteriser,
// the whole cost of a frame here, has nothing to do. The driver keeps state that no query
// shows and that later pictures depend on (where its immediate-mode vertices land decides
// how the Metafield's quads are split), so a seek that must land on the very frame a run
// from the start draws issues every frame's calls. The flush and finish are what the hidden
// window's present does.
void DrawFrameUnseen(const TFrameOverlay& overlay) {
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 0, 0);
  DrawFrame(overlay);
  glFlush();
  glFinish();
  glDisable(GL_SCISSOR_TEST);
  glScissor(box[0], box[1], box[2], box[3]);
}
