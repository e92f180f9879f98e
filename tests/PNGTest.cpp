// The PNG unit: what it writes reads back to the same pixels, and what it cannot read is
// refused, never made up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/PNG.h"

namespace {
std::vector<uint8_t> Ramp(int width, int height, int channels) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / 5);
  return pixels;
}

struct TDecoded {
  bool ok = false;
  int32_t width = -1, height = -1;
  std::vector<uint8_t> pixels;
};

TDecoded Decode(const std::vector<uint8_t>& bytes, int32_t channels) {
  TDecoded decoded;
  decoded.ok = DecodePNG(bytes.data(), bytes.size(), channels, decoded.width, decoded.height,
                         decoded.pixels);
  return decoded;
}
}  // namespace

TEST(PNG, WrittenPicturesReadBackUnchanged) {
  const struct {
    int width, height, channels;
  } cases[] = {{1, 1, 3}, {3, 2, 3}, {2, 3, 4}, {97, 5, 4}, {300, 200, 3}};
  for (const TPNGCompression compression : {TPNGCompression::Default, TPNGCompression::Fast})
    for (const auto& c : cases) {
      const std::vector<uint8_t> pixels = Ramp(c.width, c.height, c.channels);
      const std::vector<uint8_t> file =
          EncodePNG(pixels.data(), c.width, c.height, c.channels, compression);
      ASSERT_GE(file.size(), 8u);
      EXPECT_EQ(file[0], 0x89);
      EXPECT_EQ(file[1], 'P');
      EXPECT_EQ(file, EncodePNG(pixels.data(), c.width, c.height, c.channels, compression))
          << "not repeatable";
      const TDecoded decoded = Decode(file, c.channels);
      const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                               std::to_string(c.channels) +
                               (compression == TPNGCompression::Fast ? " fast" : " default");
      ASSERT_TRUE(decoded.ok) << what;
      EXPECT_EQ(decoded.width, c.width) << what;
      EXPECT_EQ(decoded.height, c.height) << what;
      EXPECT_EQ(decoded.pixels, pixels) << what;
    }
}

TEST(PNG, ChannelsConvertOnReading) {
  const std::vector<uint8_t> rgb = {10, 20, 30, 200, 100, 0};
  const TDecoded asRGBA = Decode(EncodePNG(rgb.data(), 2, 1, 3), 4);
  ASSERT_TRUE(asRGBA.ok);
  EXPECT_EQ(asRGBA.pixels, (std::vector<uint8_t>{10, 20, 30, 255, 200, 100, 0, 255}));

  const std::vector<uint8_t> opaque = {10, 20, 30, 255, 200, 100, 0, 255};
  const TDecoded asRGB = Decode(EncodePNG(opaque.data(), 2, 1, 4), 3);
  ASSERT_TRUE(asRGB.ok);
  EXPECT_EQ(asRGB.pixels, rgb);
}

TEST(PNG, RefusesWhatItCannotWriteOrRead) {
  const std::vector<uint8_t> pixels = Ramp(4, 4, 4);
  EXPECT_TRUE(EncodePNG(pixels.data(), 0, 4, 3).empty());
  EXPECT_TRUE(EncodePNG(pixels.data(), 4, -1, 3).empty());
  EXPECT_TRUE(EncodePNG(pixels.data(), 2, 2, 2).empty());
  EXPECT_TRUE(EncodePNG(nullptr, 2, 2, 3).empty());

  const std::vector<uint8_t> good = EncodePNG(pixels.data(), 4, 4, 4);
  std::vector<uint8_t> corrupt = good;
  corrupt[corrupt.size() / 2] ^= 0xFF;  // inside the compressed data: its CRC fails
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t channels;
  } cases[] = {
      {"empty", {}, 3},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, 3},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), 3},
      {"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)), 3},
      {"corrupt data", corrupt, 4},
      {"two channels asked", good, 2},
  };
  for (const auto& c : cases) {
    const TDecoded decoded = Decode(c.bytes, c.channels);
    EXPECT_FALSE(decoded.ok) << c.name;
    EXPECT_EQ(decoded.width, 0) << c.name;
    EXPECT_EQ(decoded.height, 0) << c.name;
    EXPECT_TRUE(decoded.pixels.empty()) << c.name;
  }
}
