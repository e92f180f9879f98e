// Metafield: eight metaballs drifting on the ground plane inside a 45 by 45 square. Every
// frame their summed potential is sampled on a 46x46x46 grid, each ground column gets the
// height at which the field falls through 1, and the height map is drawn as a translucent,
// lit, sphere-mapped surface over a wobbling floor, seen by a camera circling at 40 deg/s.
//
// Grid units throughout; grid point (x, y, z) sits at (x, y, z), and the surface is drawn
// shifted by (-22.5, 0, -22.5). The field, the map and the ball motion are plain
// computations (no GL) so they can be checked on their own.
// Does not: allocate per frame (grid and map are static), or clamp balls to the square.
#pragma once

#include "engine/LMO2Types.h"

struct TMetaBall {
  TVec3 Position;  // grid units
  TVec3 Velocity;  // grid units per second
  float Strength;  // numerator of the ball's potential Strength / distance^2
};

constexpr int MetaBallCount = 8;
constexpr int FieldSize = 46;         // grid points per axis: 0 to 45
constexpr float FieldExtent = 45.0f;  // balls bounce off 0 and 45 on each axis

using TFieldGrid = float[FieldSize][FieldSize][FieldSize];  // [x][y][z], z fastest
using THeightMap = float[FieldSize][FieldSize];             // [x][z], z fastest

// Draws seven random numbers per ball, in order: Position (45 r1, 5 r2, 45 r3),
// Strength 40 r4 + 5, Velocity (40 r5 + 10, 40 r6 + 10, 40 r7 + 10).
void PlaceMetaBalls(TMetaBall* balls, int count);
// Moves each ball by delta seconds of its velocity, turns a velocity component round when
// its coordinate is below 0 or above 45 (the position is never clamped), then puts the
// ball on the ground (Y = 0).
void MoveMetaBalls(TMetaBall* balls, int count, float delta);
// grid[x][y][z] := sum over the balls, in order, of Strength / squared distance, summed in
// the 32-bit cell. A ball exactly on a grid point gives an infinite cell (IEEE, no trap).
void SampleField(const TMetaBall* balls, int count, TFieldGrid& grid);
// The same sums written as plain loops, one cell at a time: the definition SampleField
// keeps to bit for bit (the tests and the benchmark hold it against this).
void SampleFieldPlain(const TMetaBall* balls, int count, TFieldGrid& grid);
// For each column: the height in [j, j+1) where the field, linearly interpolated between
// layers j and j+1, equals 1, with j the highest layer of 1..45 whose value is >= 1; 0 when
// there is none (the bottom layer never counts).
void ExtractHeightMap(const TFieldGrid& grid, THeightMap& map);

void LoadMetafield();    // seeds the random generator, places the balls, loads the pictures
// Seeds the generator as loading did and places the balls again (the same seven draws per
// ball), camera back at its start.
void ResetMetafield();
void UpdateMetafield();  // one frame's camera turn and ball motion
// Samples the field of the balls UpdateMetafield moved and draws; while the part is 5.
void DrawMetafield();
