#include "scenes/Centrifuge3.h"

#include "platform/GLDraw.h"

#include <cmath>
#include <cstdint>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Lights.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2RenderTexture.h"
#include "engine/LMO2Textures.h"
#include "engine/LMO2_2D.h"
#include "platform/Lumo2.h"
#include "time/Random.h"
#include "time/Sync.h"
#include "scenes/SharedResources.h"

namespace {
// Everything the scene keeps: what loading made, and the camera carried between frames.
struct TCentrifugeState {
  TLMOBrush* brush = nullptr;  // "centrifuge.3ds", turned 270 deg about X
  uint32_t cenTexture = 0;     // "cen.jpg", mesh 3
  uint32_t sbTexture = 0;      // "sb.jpg", loaded and kept, not drawn
  uint32_t overlay = 0;        // "overlays\centrifuge.tga"
  TVec3 eye = {300, 30, 100};
  TVec3 up = {0, 1, 0};
  float flash = 0;             // flash strength of the last frame, 0 to 1
};
TCentrifugeState centrifuge;

// Meshes by index: 0 and 1 white sphere-mapped, 2 black sphere-mapped, 3 with its own
// coordinates. A short model simply lacks the higher ones.
void DrawCentrifugeMesh(int index) {
  if (centrifuge.brush && index < int(centrifuge.brush->Meshes.size()))
    centrifuge.brush->Meshes[index]->DrawArrays();
}
}  // namespace

void TurnCentrifugeCamera(TVec3& eye, TVec3& up, float t, float delta) {
  // The turns were once per frame; 60 * delta keeps the 60 fps path on any machine.
  const float frames = 60 * delta;
  const float sinT = std::sin(t), cosT = std::cos(t);
  RotateVec3(eye, MakeVec3(0.7f * sinT * frames, -0.4f * frames, 0));
  RotateVec3(up, MakeVec3(sinT * frames, cosT * frames, 200 * delta));
  eye.Y = 200 * std::fabs(std::sin(2 * t)) + 20;
}

void JumpCentrifugeCamera(TVec3& eye, float r1, float r2) {
  eye = MakeVec3(50 + 180 * r1, 0, 50 + 180 * r2);
}

void LoadCentrifuge() {
  centrifuge.brush = new TLMOBrush();
  LoadSceneModel(*centrifuge.brush, "centrifuge.3ds", CentrifugeMeshesNeeded);
  centrifuge.brush->Rotate(MakeVec3(270, 0, 0));
  SetTextureClamp(false);
  centrifuge.cenTexture = GetTexture("cen.jpg");
  centrifuge.sbTexture = GetTexture("sb.jpg");
  ResetCentrifuge();
  centrifuge.overlay = GetTGATexture("overlays\\centrifuge.tga");
}

void ResetCentrifuge() {
  centrifuge.eye = MakeVec3(300, 30, 100);
  centrifuge.up = MakeVec3(0, 1, 0);
  centrifuge.flash = 0;
}

void UpdateCentrifuge() {
  const float t = DemoTime;
  TurnCentrifugeCamera(centrifuge.eye, centrifuge.up, t, FrameDelta);
  if (SyncTrack.Triggered(1)) {
    const float r1 = Random();
    const float r2 = Random();
    JumpCentrifugeCamera(centrifuge.eye, r1, r2);
  }
  centrifuge.flash = SyncTrack.Envelope(1, 0.05f, 0.3f);
}

void DrawCentrifuge() {
  const float t = DemoTime;

  // The modelview matrix is still the identity: the light sits at (10, 10, 10) from the eye.
  SelectLight(GL_LIGHT0);
  SetupLight();
  glEnable(GL_LIGHTING);
  ResetRenderState();
  ResetMaterial();

  // Off-screen: the black spinning piece seen with the up direction reversed.
  SetRenderViewport(RenderTextureSize);
  glClearColor(0, 0, 0, 1);
  ClearFrame();
  const TVec3& eye = centrifuge.eye;
  const TVec3& up = centrifuge.up;
  gluLookAt(eye.X, eye.Y, eye.Z, 0, 0, 0, -up.X, -up.Y, -up.Z);
  BindTexture(BlackTexture);
  EnableSphereMap();
  glPushMatrix();
  glRotatef(-220 * t, 0, 1, 0);
  DrawCentrifugeMesh(2);
  glPopMatrix();
  CopyToTexture(RenderTexture, RenderTextureSize);

  // The visible frame.
  ClearFrame();
  glEnable(GL_LIGHTING);
  gluLookAt(eye.X, eye.Y, eye.Z, 0, 0, 0, up.X, up.Y, up.Z);
  glDisable(GL_COLOR_MATERIAL);  // the Metafield leaves it on
  ResetMaterial();
  BindTexture(WhiteTexture);
  EnableSphereMap();
  DrawCentrifugeMesh(0);
  glPushMatrix();
  glRotatef(-200 * t, 0, 1, 0);
  DrawCentrifugeMesh(1);
  glPopMatrix();
  BindTexture(BlackTexture);
  EnableSphereMap();
  glPushMatrix();
  glRotatef(-220 * t, 0, 1, 0);
  DrawCentrifugeMesh(2);
  glPopMatrix();
  DisableSphereMap();
  BindTexture(centrifuge.cenTexture);
  DrawCentrifugeMesh(3);

  BeginOverlayPass();
  // OverlayAngle is 0 here (the Credits leave it so): four unrotated, growing blue copies.
  const TColor4 glow = MakeColor(0.2f, 0.2f, 1.0f, 0.2f);
  for (int k = 1; k <= 4; ++k)
    DrawRotatedOverlay(RenderTexture, glow, 4.0f * k, 3.0f * k, 800 + 8.0f * k, 600 + 6.0f * k);
  DrawOverlay(centrifuge.overlay, 0, 0, 800, 600);
  const TColor4 flash = MakeColor(1, 1, 1, centrifuge.flash);
  DrawFadeRect(flash, 0, 0, 800, 600);
  EndOverlayPass();
}
