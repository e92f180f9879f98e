#include "scenes/Room.h"

#include "platform/GLDraw.h"

#include <cmath>
#include <cstdint>

#include "engine/LMO2Brush.h"
#include "engine/LMO2Classes.h"
#include "engine/LMO2Deform.h"
#include "engine/LMO2Lights.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2RenderTexture.h"
#include "engine/LMO2Textures.h"
#include "engine/LMO2_2D.h"
#include "time/Sync.h"
#include "scenes/SharedResources.h"

namespace {
// Everything the scene keeps: what loading made, and the camera carried between frames.
struct TRoomState {
  TLMODeformBrush* deform = nullptr;  // "geo.3ds", mesh 0 bent every frame in frame 0
  TLMOBrush* sky = nullptr;           // "gridroom.3ds", scaled by 10, turned 270 about X
  bool haveModel = false;             // geo.3ds yielded a mesh
  bool haveSky = false;               // gridroom.3ds yielded a mesh
  uint32_t sceneOverlay = 0;          // "overlays\scene.tga", the only filter-mode-1 picture
  uint32_t sceneTexture = 0;          // "scene.jpg"
  uint32_t bornTexture = 0;           // "born.jpg"
  uint32_t skyTexture = 0;            // "sky.jpg"
  TVec3 eye = {300, 400, 100};        // turned every frame
  TVec3 eyeBefore = {300, 400, 100};  // eye of the previous frame: the room is seen from it
};
TRoomState room;
}  // namespace

void DeformRoomVertices(TVec3* vertices, int count, float t) {
  const float swingX = 1.17f * std::sin(3 * t);
  const float swingY = 1.17f * std::sin(2 * t);
  const float swingZ = 1.17f * std::sin(1.7f * t);
  for (int i = 0; i < count; ++i) {
    float x = vertices[i].X, y = vertices[i].Y, z = vertices[i].Z;
    x = x + z * swingX;
    y = y + x * swingY;
    z = z + y * swingZ;
    x = x - y * std::cos(x * y / 7000);
    y = y - z * std::sin(y * z / 7000);
    z = z - x * std::cos(z * x / 7000);
    vertices[i] = MakeVec3(x, y, z);
  }
}

void LoadRoom() {
  room.deform = new TLMODeformBrush(5, 0);
  // The deform brush loads exactly as a plain brush does, into its own Brush.
  room.haveModel = LoadSceneModel(*room.deform->Brush, "geo.3ds", 1);
  if (room.haveModel) {
    room.deform->SelectMesh(0);
    // Shared corners make the per-frame normals smooth across the model's seams.
    WeldVertices(*room.deform->Brush->Meshes[0]);
  }
  ResetRoom();
  SetTextureFilter(1);
  room.sceneOverlay = GetTGATexture("overlays\\scene.tga");
  SetTextureFilter(2);
  room.sceneTexture = GetTexture("scene.jpg");
  room.bornTexture = GetTexture("born.jpg");
  room.skyTexture = GetTexture("sky.jpg");
  room.sky = new TLMOBrush();
  room.haveSky = LoadSceneModel(*room.sky, "gridroom.3ds", 1);
  room.sky->Scale(MakeVec3(10, 10, 10));
  room.sky->Rotate(MakeVec3(270, 0, 0));
}

void ResetRoom() {
  room.eye = MakeVec3(300, 400, 100);
  room.eyeBefore = room.eye;
}

void UpdateRoom() {
  const float t = DemoTime;
  const float delta = FrameDelta;
  room.eyeBefore = room.eye;
  RotateVec3(room.eye, MakeVec3(30 * delta, 50 * delta, 50 * delta * std::sin(t)));
}

void DrawRoom() {
  const float t = DemoTime;

  // Always from the rest positions, so nothing accumulates between frames.
  if (room.haveModel) {
    TMeshDataNM& mesh = *room.deform->Brush->Meshes[0];
    room.deform->ResetFrame(0);
    TVertexArray& frame = room.deform->Frames[0];
    DeformRoomVertices(frame.data(), room.deform->VertexCount, t);
    SmoothNormalsFrom(mesh, frame);
    for (int i = 0; i < mesh.VertexCount; ++i) mesh.TexCoords[i] = NormalToTexCoord(mesh.Normals[i]);
  }

  // The room, with the eye of the previous frame and an up vector that leans on events.
  SelectLight(GL_LIGHT0);
  SetupLight();
  const float lean = SyncTrack.Envelope(1, 1.0f, 0.5f);
  const float roll = SyncTrack.Envelope(1, 0.5f, 1.0f);
  const TVec3& seenFrom = room.eyeBefore;
  gluLookAt(seenFrom.X, seenFrom.Y, seenFrom.Z, 0, 0, 100, roll, 1, lean);
  ResetRenderState();
  ResetMaterial();
  glEnable(GL_LIGHTING);
  BindTexture(room.skyTexture);
  if (room.haveSky) room.sky->Meshes[0]->DrawArrays();
  glLoadIdentity();
  glDisable(GL_LIGHTING);

  // The bent model, unlit, from the eye after this frame's turn.
  gluLookAt(room.eye.X, room.eye.Y, room.eye.Z, 40 * std::sin(t), 50 * std::cos(2 * t), 0, 0, 1, 0);
  ResetRenderState();
  BindTexture(BlackTexture);
  if (room.haveModel) room.deform->Draw(0);
  BindTexture(WhiteTexture);
  EnableSphereMap();
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glColor4f(1.0f, 0.3f, 0.3f, 0.2f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  if (room.haveModel) room.deform->Draw(0);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  DisableSphereMap();

  if (TimeBetween(0, 35)) {
    BeginOverlayPass();
    DrawOverlay(room.sceneOverlay, 0, 0, 800, 600);
    EndOverlayPass();
  }
  BeginOverlayPass();
  const TColor4 before = MakeColor(1, 1, 1, SyncTrack.Envelope(1, 0.5f, 0));
  DrawRotatedOverlay(room.sceneTexture, before, 200, 150, 400, 300);
  const TColor4 after = MakeColor(1, 1, 1, SyncTrack.Envelope(1, 0, 0.5f));
  DrawRotatedOverlay(room.bornTexture, after, 200, 150, 400, 300);
  EndOverlayPass();
}
