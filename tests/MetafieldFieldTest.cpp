// The Metafield's field sampling is vectorised; it must still give, bit for bit, what the
// plain loops give: each cell the sum of its balls' terms, added in ball order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "time/Random.h"
#include "scenes/Metafield.h"

namespace {

TFieldGrid fastGrid, plainGrid;
THeightMap fastMap, plainMap;

TMetaBall Ball(float x, float y, float z, float strength) {
  TMetaBall ball{};
  ball.Position = MakeVec3(x, y, z);
  ball.Strength = strength;
  return ball;
}

// First differing cell as "x y z: fast vs plain", or "" when every bit agrees.
std::string FirstDifference() {
  for (int x = 0; x < FieldSize; ++x)
    for (int y = 0; y < FieldSize; ++y)
      for (int z = 0; z < FieldSize; ++z)
        if (std::memcmp(&fastGrid[x][y][z], &plainGrid[x][y][z], sizeof(float)) != 0)
        {
          char text[96];
          std::snprintf(text, sizeof text, "%d %d %d: %a vs %a", x, y, z,
                        double(fastGrid[x][y][z]), double(plainGrid[x][y][z]));
          return text;
        }
  return "";
}

}  // namespace

TEST(MetafieldFastField, EqualsThePlainLoopsBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<TMetaBall> balls;
  } cases[] = {
      {"no ball", {}},
      {"one ball between grid points", {Ball(10.3f, 0, 17.7f, 25)}},
      // Exactly on grid points, also on the last z (45): infinite cells, and the
      // sums after them, must come out the same.
      {"balls on grid points", {Ball(3, 0, 45, 9), Ball(44, 0, 0, 30), Ball(3, 0, 45, 12)}},
      // Off the ground and outside the square, as a ball is between bounces.
      {"off the ground, outside", {Ball(-2.5f, 3.25f, 47.125f, 40), Ball(46, 0.5f, -1, 5)}},
      // 0 / 0 on a grid point is NaN; a negative strength can cancel an infinity.
      {"NaN and cancelling infinities", {Ball(5, 0, 5, 0), Ball(6, 0, 6, 1e30f), Ball(6, 0, 6, -1e30f)}},
      {"infinite strength", {Ball(20, 0, 20, inf), Ball(21.5f, 0, 22.5f, 7)}},
      // Terms of very different size: the order of additions decides the rounding.
      {"order of additions matters", {Ball(0.5f, 0, 0.5f, 1e-3f), Ball(30, 0, 30, 1e7f),
                                      Ball(0.25f, 0, 0.75f, 3e-4f), Ball(40, 0, 2, 1e-7f)}},
  };
  for (const Case& c : cases) {
    SampleField(c.balls.data(), int(c.balls.size()), fastGrid);
    SampleFieldPlain(c.balls.data(), int(c.balls.size()), plainGrid);
    EXPECT_EQ(FirstDifference(), "") << c.what;
  }
}

TEST(MetafieldFastField, DemoFramesGiveTheSameFieldAndHeightsAsThePlainLoops) {
  // Many frames of the demo's own balls, from several seeds, moving as the scene moves them.
  for (uint32_t seed : {1u, 2u, 77u, 4096u}) {
    SetRandomSeed(seed);
    TMetaBall balls[MetaBallCount];
    PlaceMetaBalls(balls, MetaBallCount);
    for (int frame = 0; frame < 40; ++frame) {
      MoveMetaBalls(balls, MetaBallCount, 0.037f);
      SampleField(balls, MetaBallCount, fastGrid);
      SampleFieldPlain(balls, MetaBallCount, plainGrid);
      ASSERT_EQ(FirstDifference(), "") << "seed " << seed << ", frame " << frame;
      ExtractHeightMap(fastGrid, fastMap);
      ExtractHeightMap(plainGrid, plainMap);
      ASSERT_EQ(std::memcmp(fastMap, plainMap, sizeof fastMap), 0) << "seed " << seed;
    }
  }
}
