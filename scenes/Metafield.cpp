#include "scenes/Metafield.h"

#include "runtime/Random.h"

TMetaBall Balls[MetaBallCount];
TFieldGrid FieldGrid;  // recomputed every frame before it is read
THeightMap HeightMap;  // recomputed every frame before it is read
TVec3 MetaEye = {20, 70, 0};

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

void SampleField(const TMetaBall* balls, int count, TFieldGrid& grid) {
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
