#include "scenes/Metafield.h"

#include "platform/GLDraw.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/LMO2Lights.h"
#include "engine/LMO2Materials.h"
#include "engine/LMO2_2D.h"
#include "time/Random.h"
#include "time/Sync.h"
#include "scenes/SharedResources.h"

namespace {
// Everything the scene keeps: what loading made, the balls and camera carried between
// frames, and the frame's field and height map (static: no allocation per frame).
struct TMetafieldState {
  uint32_t lavaTexture = 0;       // "lava.jpg", sphere-mapped on the surface
  uint32_t overlay = 0;           // "overlays\metaballs.tga"
  uint32_t seed = 0;              // what the generator was seeded with when the balls were placed
  TMetaBall balls[MetaBallCount] = {};
  TVec3 eye = {20, 70, 0};        // camera position
  TFieldGrid field = {};          // recomputed every frame before it is read
  THeightMap heights = {};        // recomputed every frame before it is read
};
TMetafieldState metafield;
}  // namespace

void PlaceMetaBalls(TMetaBall* balls, int count) {
  for (int i = 0; i < count; ++i) {
    // Declarators run in order: the order of the draws is part of what a seed reproduces.
    const float r1 = Random(), r2 = Random(), r3 = Random(), r4 = Random();
    const float r5 = Random(), r6 = Random(), r7 = Random();
    balls[i].Position = MakeVec3(45 * r1, 5 * r2, 45 * r3);
    balls[i].Strength = 40 * r4 + 5;
    balls[i].Velocity = MakeVec3(40 * r5 + 10, 40 * r6 + 10, 40 * r7 + 10);
  }
}

void MoveMetaBalls(TMetaBall* balls, int count, float delta) {
  for (int i = 0; i < count; ++i) {
    TMetaBall& ball = balls[i];
    ball.Position.X += delta * ball.Velocity.X;
    ball.Position.Y += delta * ball.Velocity.Y;
    ball.Position.Z += delta * ball.Velocity.Z;
    // A ball that overshoots comes back by moving, never by being snapped to the border.
    if (ball.Position.X < 0) ball.Velocity.X = -ball.Velocity.X;
    if (ball.Position.Y < 0) ball.Velocity.Y = -ball.Velocity.Y;
    if (ball.Position.Z < 0) ball.Velocity.Z = -ball.Velocity.Z;
    if (ball.Position.X > FieldExtent) ball.Velocity.X = -ball.Velocity.X;
    if (ball.Position.Y > FieldExtent) ball.Velocity.Y = -ball.Velocity.Y;
    if (ball.Position.Z > FieldExtent) ball.Velocity.Z = -ball.Velocity.Z;
    ball.Position.Y = 0;
  }
}

namespace {
// Four neighbouring cells of one z row. Vector division and addition round each lane
// exactly as the scalar operations do, and no lane ever meets another, so the rows below
// are the plain loop's arithmetic, cell for cell, four cells at a time.
typedef float TFieldLanes __attribute__((vector_size(16)));
constexpr int FieldLanes = 4;
constexpr int FieldLaneGroups = (FieldSize + FieldLanes - 1) / FieldLanes;  // z 46, 47 unused
}  // namespace

void SampleField(const TMetaBall* balls, int count, TFieldGrid& grid) {
  TFieldLanes zs[FieldLaneGroups];
  for (int g = 0; g < FieldLaneGroups; ++g)
    for (int lane = 0; lane < FieldLanes; ++lane) zs[g][lane] = float(g * FieldLanes + lane);
  for (int x = 0; x < FieldSize; ++x)
    for (int y = 0; y < FieldSize; ++y) {
      TFieldLanes row[FieldLaneGroups] = {};  // every cell starts at +0 like the plain sum
      // Ball order inside each cell: each term is added to the 32-bit cell in turn.
      for (int b = 0; b < count; ++b) {
        const float dx = balls[b].Position.X - float(x);
        const float dy = balls[b].Position.Y - float(y);
        // (dx*dx + dy*dy) + dz*dz: the plain loop's order of additions.
        const float across = dx * dx + dy * dy;
        const float z = balls[b].Position.Z;
        const float strength = balls[b].Strength;
        for (int g = 0; g < FieldLaneGroups; ++g) {
          const TFieldLanes dz = z - zs[g];
          row[g] += strength / (across + dz * dz);
        }
      }
      std::memcpy(grid[x][y], row, sizeof grid[x][y]);
    }
}

void SampleFieldPlain(const TMetaBall* balls, int count, TFieldGrid& grid) {
  for (int x = 0; x < FieldSize; ++x)
    for (int y = 0; y < FieldSize; ++y)
      for (int z = 0; z < FieldSize; ++z) {
        float& cell = grid[x][y][z];
        cell = 0;
        for (int b = 0; b < count; ++b) {
          const float dx = balls[b].Position.X - float(x);
          const float dy = balls[b].Position.Y - float(y);
          const float dz = balls[b].Position.Z - float(z);
          cell += balls[b].Strength / (dx * dx + dy * dy + dz * dz);
        }
      }
}

void ExtractHeightMap(const TFieldGrid& grid, THeightMap& map) {
  for (int x = 0; x < FieldSize; ++x)
    for (int z = 0; z < FieldSize; ++z) {
      int top = 0;  // highest layer of 1..45 at or above the level; 0: none
      for (int y = FieldSize - 1; y >= 1; --y)
        if (grid[x][y][z] >= 1) {
          top = y;
          break;
        }
      if (top == 0) {
        map[x][z] = 0;
      } else if (top == FieldSize - 1) {
        // No layer above the grid to interpolate towards. The demo's balls never get here
        // (the top layer stays below 0.2), but arbitrary balls must not read past the grid.
        map[x][z] = float(top);
      } else {
        const float below = grid[x][top][z];
        const float above = grid[x][top + 1][z];
        map[x][z] = float(top) + (1 - below) / (above - below);
      }
    }
}

namespace {
// One corner of the surface: colour by height, fixed texture coordinate (sphere mapping
// replaces it), a backward-difference normal, the vertex.
void SurfaceCorner(int x, int z, float u, float v) {
  const float h = metafield.heights[x][z];
  // The first row and column have no neighbour at -1: the edge sample stands in for it,
  // which gives a zero difference there.
  const float left = metafield.heights[x > 0 ? x - 1 : x][z];
  const float back = metafield.heights[x][z > 0 ? z - 1 : z];
  glColor4f(1, 1, 1, h / 15);
  glTexCoord2f(u, v);
  glNormal3f(left - h, 1, back - h);
  glVertex3f(float(x), h, float(z));
}
}  // namespace

void LoadMetafield() {
  // The only seeding of the program: the balls here and the Centrifuge's jumps follow it.
  Randomize();
  metafield.seed = RandomSeed();
  ResetMetafield();
  metafield.lavaTexture = GetTexture("lava.jpg");
  metafield.overlay = GetTGATexture("overlays\\metaballs.tga");
}

void ResetMetafield() {
  // Seeding again repeats the draws that follow: these balls, then the Centrifuge's jumps.
  SetRandomSeed(metafield.seed);
  PlaceMetaBalls(metafield.balls, MetaBallCount);
  metafield.eye = MakeVec3(20, 70, 0);
}

void UpdateMetafield() {
  const float delta = FrameDelta;
  RotateVec3(metafield.eye, MakeVec3(0, 40 * delta, 0));
  MoveMetaBalls(metafield.balls, MetaBallCount, delta);
}

void DrawMetafield() {
  const float t = DemoTime;
  gluLookAt(metafield.eye.X, metafield.eye.Y, metafield.eye.Z, 0, 0, 0, 0, 1, 0);
  SampleField(metafield.balls, MetaBallCount, metafield.field);
  ExtractHeightMap(metafield.field, metafield.heights);

  // With the camera in place, the light sits at the eye.
  SelectLight(GL_LIGHT0);
  SetupLight();
  ResetMaterial();
  SetLightPosition(metafield.eye);
  glEnable(GL_LIGHTING);

  // The floor has no normal of its own: it is lit with the last normal of the previous
  // frame's surface.
  BindTexture(RedCrossTexture);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(-60, 0, -60);
  glTexCoord2f(2 + std::sin(t), -std::cos(t));
  glVertex3f(60, 0, -60);
  glTexCoord2f(2 + std::sin(1.4f * t), 1);
  glVertex3f(60, 0, 60);
  glTexCoord2f(0, 1);
  glVertex3f(-60, 0, 60);
  glEnd();

  BindTexture(metafield.lavaTexture);
  EnableSphereMap();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_COLOR_MATERIAL);  // left on: the Centrifuge switches it off for itself
  glTranslatef(-22.5f, 0, -22.5f);
  glBegin(GL_QUADS);
  for (int x = 0; x < FieldSize - 1; ++x)
    for (int z = 0; z < FieldSize - 1; ++z) {
      SurfaceCorner(x, z, 0, 0);
      SurfaceCorner(x + 1, z, 1, 0);
      SurfaceCorner(x + 1, z + 1, 1, 1);
      SurfaceCorner(x, z + 1, 0, 1);
    }
  glEnd();
  DisableSphereMap();

  BeginOverlayPass();
  const float pulse = SyncTrack.Envelope(1, 0.05f, 1.0f);
  DrawOverlay(metafield.overlay, -50 * pulse, -50 * pulse, 800 + 100 * pulse, 600 + 100 * pulse);
  EndOverlayPass();
}
