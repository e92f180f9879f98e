// The scenes' plain computations: the metaball field and its height map, the ball motion,
// the Room deformation and the Centrifuge camera path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "time/Random.h"
#include "scenes/Centrifuge3.h"
#include "scenes/Metafield.h"
#include "scenes/Room.h"

namespace {

TMetaBall Ball(float x, float z, float strength) {
  return TMetaBall{MakeVec3(x, 0, z), MakeVec3(0, 0, 0), strength};
}

TFieldGrid grid;  // too big for the stack
THeightMap map;

float HeightOf(std::vector<TMetaBall> balls, int x, int z) {
  SampleField(balls.data(), int(balls.size()), grid);
  ExtractHeightMap(grid, map);
  return map[x][z];
}

}  // namespace

TEST(MetafieldHeight, FollowsTheLevelOneRule) {
  struct Case {
    const char* what;
    std::vector<TMetaBall> balls;
    int x, z;
    float expected;
  } cases[] = {
      // F(5) = 25/25 = 1 exactly: j = 5, fraction 0.
      {"strength 25 straight above", {Ball(10, 10, 25)}, 10, 10, 5.0f},
      // F(5) = 1.2, F(6) = 30/36: 5 + 0.2 / (1.2 - 0.8333).
      {"interpolated between layers", {Ball(10, 10, 30)}, 10, 10, 5.0f + 0.2f / (1.2f - 30.0f / 36)},
      // 25 / (9 + y^2) reaches 1 at y = 4 exactly.
      {"three columns aside", {Ball(10, 10, 25)}, 13, 10, 4.0f},
      // Bottom cell infinite (ball on the grid point), every layer above below 1.
      {"only the bottom layer above 1", {Ball(30, 30, 0.5f)}, 30, 30, 0.0f},
      {"no ball at all", {}, 20, 20, 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(HeightOf(c.balls, c.x, c.z), c.expected) << c.what;
}

TEST(MetafieldHeight, LiesInTheLayerItWasFoundIn) {
  SetRandomSeed(7);
  std::vector<TMetaBall> balls(MetaBallCount);
  PlaceMetaBalls(balls.data(), MetaBallCount);
  MoveMetaBalls(balls.data(), MetaBallCount, 0);  // onto the ground
  SampleField(balls.data(), MetaBallCount, grid);
  ExtractHeightMap(grid, map);
  int mounds = 0;
  for (int x = 0; x < FieldSize; ++x)
    for (int z = 0; z < FieldSize; ++z) {
      const float h = map[x][z];
      if (h == 0) continue;
      ++mounds;
      const int j = int(std::floor(h));
      ASSERT_GE(j, 1);
      ASSERT_LT(j, FieldSize - 1);
      EXPECT_GE(grid[x][j][z], 1.0f);
      for (int y = j + 1; y < FieldSize; ++y) EXPECT_LT(grid[x][y][z], 1.0f);
    }
  EXPECT_GT(mounds, 0);
}

TEST(MetafieldField, EverySampleOfTheGridIsWrittenEachFrame) {
  const float poison = std::numeric_limits<float>::quiet_NaN();
  for (auto& plane : grid)
    for (auto& row : plane)
      for (float& cell : row) cell = poison;
  const TMetaBall balls[2] = {Ball(3.5f, 40.25f, 20), Ball(44.5f, 0.5f, 9)};
  SampleField(balls, 2, grid);
  int written = 0;
  for (auto& plane : grid)
    for (auto& row : plane)
      for (float cell : row) written += !std::isnan(cell);
  EXPECT_EQ(written, 46 * 46 * 46);
  // The far corner (45, 45, 45) is a sample too.
  const float farCorner = 20 / (41.5f * 41.5f + 45 * 45 + 4.75f * 4.75f) +
                          9 / (0.5f * 0.5f + 45 * 45 + 44.5f * 44.5f);
  EXPECT_FLOAT_EQ(grid[45][45][45], farCorner);
  EXPECT_FLOAT_EQ(grid[0][0][0], 20 / (3.5f * 3.5f + 40.25f * 40.25f) + 9 / (44.5f * 44.5f + 0.25f));
}

TEST(MetafieldBalls, BounceWithoutClamping) {
  struct Case {
    const char* what;
    TVec3 position, velocity;
    float delta;
    TVec3 movedTo, velocityAfter;
  } cases[] = {
      {"overshoots 45 and turns", {44.9f, 0, 20}, {10, 0, 0}, 0.1f, {45.9f, 0, 20}, {-10, 0, 0}},
      {"overshoots 0 and turns", {20, 0, 0.5f}, {0, 0, -20}, 0.1f, {20, 0, -1.5f}, {0, 0, 20}},
      {"inside: unchanged velocity", {20, 0, 20}, {30, 0, -30}, 0.1f, {23, 0, 17}, {30, 0, -30}},
      {"falling Y turns, lands on 0", {20, 3, 20}, {0, -50, 0}, 0.1f, {20, 0, 20}, {0, 50, 0}},
      {"rising Y kept, still on 0", {20, 0, 20}, {0, 50, 0}, 0.1f, {20, 0, 20}, {0, 50, 0}},
      {"no time, no motion", {45.5f, 0, 20}, {10, 0, 0}, 0, {45.5f, 0, 20}, {-10, 0, 0}},
  };
  for (const Case& c : cases) {
    TMetaBall ball{c.position, c.velocity, 10};
    MoveMetaBalls(&ball, 1, c.delta);
    EXPECT_NEAR(ball.Position.X, c.movedTo.X, 1e-5) << c.what;
    EXPECT_EQ(ball.Position.Y, 0.0f) << c.what;
    EXPECT_NEAR(ball.Position.Z, c.movedTo.Z, 1e-5) << c.what;
    EXPECT_EQ(ball.Velocity.X, c.velocityAfter.X) << c.what;
    EXPECT_EQ(ball.Velocity.Y, c.velocityAfter.Y) << c.what;
    EXPECT_EQ(ball.Velocity.Z, c.velocityAfter.Z) << c.what;
  }
  // The overshooting ball comes back by moving: one more step from 45.9 at -10.
  TMetaBall ball{MakeVec3(44.9f, 0, 20), MakeVec3(10, 0, 0), 10};
  MoveMetaBalls(&ball, 1, 0.1f);
  MoveMetaBalls(&ball, 1, 0.1f);
  EXPECT_NEAR(ball.Position.X, 44.9f, 1e-5);
}

TEST(MetafieldBalls, PlacementIsReproducibleAndInRange) {
  TMetaBall first[MetaBallCount], second[MetaBallCount];
  SetRandomSeed(42);
  PlaceMetaBalls(first, MetaBallCount);
  SetRandomSeed(42);
  PlaceMetaBalls(second, MetaBallCount);
  for (int i = 0; i < MetaBallCount; ++i) {
    EXPECT_EQ(first[i].Position.X, second[i].Position.X);
    EXPECT_EQ(first[i].Velocity.Z, second[i].Velocity.Z);
    EXPECT_GE(first[i].Position.X, 0);
    EXPECT_LT(first[i].Position.X, 45);
    EXPECT_LT(first[i].Position.Y, 5);
    EXPECT_GE(first[i].Strength, 5);
    EXPECT_LT(first[i].Strength, 45);
    for (float v : {first[i].Velocity.X, first[i].Velocity.Y, first[i].Velocity.Z}) {
      EXPECT_GE(v, 10);
      EXPECT_LT(v, 50);
    }
  }
  // Seven draws per ball, in order: the second ball's X comes from the eighth number.
  SetRandomSeed(42);
  for (int i = 0; i < 7; ++i) Random();
  EXPECT_EQ(first[1].Position.X, 45 * Random());
}

TEST(RoomDeformation, AppliesTheSixAssignmentsInOrder) {
  struct Case {
    TVec3 rest;
    float t;
    TVec3 expected;  // worked out separately in double precision
  } cases[] = {
      // At t = 0 the first three do nothing, the last three still bend.
      {{70, 100, 0}, 0, {15.969769f, 100, -15.969769f}},
      {{0, 0, 0}, 0, {0, 0, 0}},
      {{0, 0, 10}, float(M_PI / 6), {-0.1526945f, 11.123922f, 20.932001f}},
      {{-40, 25, 60}, 1.0f, {-23.080886f, -4.3214018f, 74.604340f}},
  };
  for (const Case& c : cases) {
    TVec3 v = c.rest;
    DeformRoomVertices(&v, 1, c.t);
    EXPECT_NEAR(v.X, c.expected.X, 2e-4) << c.t;
    EXPECT_NEAR(v.Y, c.expected.Y, 2e-4) << c.t;
    EXPECT_NEAR(v.Z, c.expected.Z, 2e-4) << c.t;
  }
}

TEST(RoomDeformation, SameTimeGivesSamePositions) {
  const std::vector<TVec3> rest = {{1, 2, 3}, {-50, 40, 10}, {90, -20, 35}};
  std::vector<TVec3> first = rest, second = rest, other = rest;
  DeformRoomVertices(first.data(), 3, 12.5f);
  DeformRoomVertices(other.data(), 3, 3.0f);  // something else in between
  DeformRoomVertices(second.data(), 3, 12.5f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(first[i].X, second[i].X);
    EXPECT_EQ(first[i].Y, second[i].Y);
    EXPECT_EQ(first[i].Z, second[i].Z);
  }
}

namespace {
double Heading(TVec3 v) { return std::atan2(double(v.X), double(v.Z)) * 180 / M_PI; }
}  // namespace

TEST(CentrifugeCamera, TurnsScaleWithFrameTime) {
  // At t = 0 only the -0.4 deg per 60th of a second about Y remains for the eye.
  struct Case {
    float delta;
    double turned;  // degrees of heading change
  } cases[] = {{1.0f / 60, 0.4}, {1.0f / 30, 0.8}, {1.0f / 144, 0.4 * 60 / 144}, {0, 0}};
  for (const Case& c : cases) {
    TVec3 eye = MakeVec3(300, 30, 100), up = MakeVec3(0, 1, 0);
    TurnCentrifugeCamera(eye, up, 0, c.delta);
    EXPECT_NEAR(std::fabs(Heading(eye) - Heading(MakeVec3(300, 30, 100))), c.turned, 1e-4);
    EXPECT_NEAR(std::hypot(eye.X, eye.Z), std::hypot(300.0, 100.0), 1e-3);
    EXPECT_FLOAT_EQ(eye.Y, 20);  // 200 |sin 0| + 20
  }
  // Two 60 fps frames make the same path as one 30 fps frame.
  TVec3 twice = MakeVec3(300, 30, 100), once = twice, up1 = MakeVec3(0, 1, 0), up2 = up1;
  TurnCentrifugeCamera(twice, up1, 0, 1.0f / 60);
  TurnCentrifugeCamera(twice, up1, 0, 1.0f / 60);
  TurnCentrifugeCamera(once, up2, 0, 1.0f / 30);
  EXPECT_NEAR(twice.X, once.X, 1e-3);
  EXPECT_NEAR(twice.Z, once.Z, 1e-3);
}

TEST(CentrifugeCamera, UpVectorStandsStillWithoutTime) {
  TVec3 eye = MakeVec3(300, 30, 100), up = MakeVec3(0, 1, 0);
  TurnCentrifugeCamera(eye, up, 1.3f, 0);
  EXPECT_EQ(up.X, 0);
  EXPECT_EQ(up.Y, 1);
  EXPECT_EQ(up.Z, 0);
  // At t = 0 and one 60th of a second: tilt 1 deg about Y (no-op on (0,1,0)) and
  // 200/60 deg about Z.
  TurnCentrifugeCamera(eye, up, 0, 1.0f / 60);
  EXPECT_NEAR(std::fabs(std::atan2(up.X, up.Y)) * 180 / M_PI, 200.0 / 60, 1e-3);
}

TEST(CentrifugeCamera, HeightFollowsTimeAndJumpsLandOnTheGround) {
  for (float t : {0.3f, 1.0f, 2.2f, 5.0f}) {
    TVec3 eye = MakeVec3(300, 30, 100), up = MakeVec3(0, 1, 0);
    TurnCentrifugeCamera(eye, up, t, 1.0f / 60);
    EXPECT_NEAR(eye.Y, 200 * std::fabs(std::sin(2 * t)) + 20, 1e-3) << t;
  }
  TVec3 eye = MakeVec3(300, 30, 100);
  JumpCentrifugeCamera(eye, 0, 0.5f);
  EXPECT_EQ(eye.X, 50);
  EXPECT_EQ(eye.Y, 0);
  EXPECT_EQ(eye.Z, 140);
  JumpCentrifugeCamera(eye, 0.99999994f, 0.99999994f);
  EXPECT_LT(eye.X, 230);
  EXPECT_LT(eye.Z, 230);
}
