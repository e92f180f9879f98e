#include "scenes/Glowball.h"

#include "platform/GLDraw.h"

#include <cmath>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2RenderTexture.h"
#include "engine/LMO2Textures.h"
#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "time/Sync.h"
#include "scenes/SharedResources.h"

namespace {
// Everything the scene keeps: what loading made, and the motion carried between frames.
struct TGlowballState {
  TLMOBrush* brush = nullptr;     // "glowball.3ds", mesh 0 welded
  bool haveModel = false;         // the model yielded a mesh
  uint32_t flushTexture = 0;      // "flush.jpg", the scrolling band
  TVec3 eye = {300, 100, 100};    // turned every frame
  TVec3 target = {0, 0, 0};
  float flushScroll = 0;          // band scroll in picture widths; grows 10 per second
  float flash = 0;                // flash strength of the last frame, 0 to 1
};
TGlowballState glowball;

void DrawGlowballMesh() {
  if (glowball.haveModel) glowball.brush->Meshes[0]->DrawArrays();
}

// Starts an off-screen overlay pass into the render square.
void BeginFeedbackPass() {
  SetRenderViewport(RenderTextureSize);
  ResetOverlayPivot();
  ClearFrame();
  BeginOverlayPass();
}

void EndFeedbackPass() {
  EndOverlayPass();
  CopyToTexture(RenderTexture, RenderTextureSize);
}
}  // namespace

void LoadGlowball() {
  glowball.brush = new TLMOBrush();
  glowball.haveModel = LoadSceneModel(*glowball.brush, "glowball.3ds", 1);
  if (glowball.haveModel) WeldVertices(*glowball.brush->Meshes[0]);
  SetTextureClamp(false);  // the Credits left it on
  RedCrossTexture = GetTexture("redcross.jpg");
  glowball.flushTexture = GetTexture("flush.jpg");
  ResetGlowball();
}

void ResetGlowball() {
  glowball.eye = MakeVec3(300, 100, 100);
  glowball.target = MakeVec3(0, 0, 0);
  glowball.flushScroll = 0;
  glowball.flash = 0;
}

void UpdateGlowball() {
  const float t = DemoTime;
  const float delta = FrameDelta;
  RotateVec3(glowball.eye, MakeVec3(100 * std::sin(t) * delta, 1.2f * std::cos(2 * t) * delta,
                                    40 * std::sin(1.3f * t) * delta));
  glowball.flushScroll += 10 * delta;
  glowball.flash = SyncTrack.Envelope(1, 0, 0.7f);
}

void DrawGlowball() {
  const float t = DemoTime;
  const float sinT = std::sin(t);

  // Pass 1: the two model copies, off-screen.
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  SetRenderViewport(RenderTextureSize);
  gluLookAt(glowball.eye.X, glowball.eye.Y, glowball.eye.Z, glowball.target.X, glowball.target.Y, glowball.target.Z, 0, 1, 0);
  ResetRenderState();
  BindTexture(RedCrossTexture);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_COLOR, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  EnableSphereMap();
  glPushMatrix();
  glTranslatef(100 * sinT, 100 + 40 * std::cos(t), 20 * sinT);
  DrawGlowballMesh();
  glTranslatef(50 - 300 * sinT, 40 * sinT, 20 * std::sin(2 * t));
  DrawGlowballMesh();
  glPopMatrix();
  DisableSphereMap();
  CopyToTexture(RenderTexture, RenderTextureSize);

  // Pass 2: the fan, timed by the end of the part playing.
  BeginFeedbackPass();
  const float a = GlowballFanAngle(t, SyncTrack.PartEnd(SyncTrack.CurrentPart()));
  const TColor4 fanColour = MakeColor(1, 1, 1, 0.3f);
  for (int i = 1; i <= 6; ++i) {
    // Turns accumulate: a, 0, 2a, 0, ... 6a, 0.
    OverlayAngle = a * i;
    DrawRotatedOverlay(RenderTexture, fanColour, 0, 0, 800, 600);
    OverlayAngle = -a * i;
    DrawRotatedOverlay(RenderTexture, fanColour, 0, 0, 800, 600);
  }
  EndFeedbackPass();
  OverlayAngle = 0;

  // Passes 3 and 4: zoom blurs growing by 1 and by 5 units per side and copy.
  const TColor4 blurColour = MakeColor(1, 1, 1, 0.2f);
  for (int step : {1, 5}) {
    BeginFeedbackPass();
    for (int i = 0; i <= 4; ++i) {
      const float grow = float(step * i);
      DrawRotatedOverlay(RenderTexture, blurColour, -grow, -grow, 800 + 2 * grow, 600 + 2 * grow);
    }
    EndFeedbackPass();
  }

  // The visible frame: the dim band, the glow over it, the flash.
  ClearFrame();
  BeginOverlayPass();
  SetOrthoProjection();
  ResetRenderState();
  ResetMaterial();
  BindTexture(glowball.flushTexture);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor3f(0.3f + 0.1f * sinT, 0.3f, 0.3f);
  const float s = glowball.flushScroll;
  glBegin(GL_QUADS);
  glTexCoord2f(s, 0);
  glVertex3f(-10, 100, 0);
  glTexCoord2f(s, 1);
  glVertex3f(-10, 500, 0);
  glTexCoord2f(s + 2, 1);
  glVertex3f(810, 500, 0);
  glTexCoord2f(s + 2, 0);
  glVertex3f(810, 100, 0);
  glEnd();
  SetPerspectiveProjection();
  const TColor4 white = MakeColor(1, 1, 1, 1);
  DrawRotatedOverlay(RenderTexture, white, 0, 0, 800, 600);
  if (glowball.flash > 0) {
    const TColor4 flash = MakeColor(1, 1, 1, glowball.flash);
    DrawFadeRect(flash, 0, 0, 800, 600);
  }
  EndOverlayPass();
}
