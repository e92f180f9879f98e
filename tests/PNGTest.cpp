// The PNG unit: what it writes reads back to the same pixels, and what it cannot read is
// refused, never made up.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/FastDeflate.h"
#include "engine/PNG.h"

namespace {
std::vector<uint8_t> Ramp(int width, int height, int channels) {
  std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(channels));
  // Each byte is i * 37 + i / 5, cut to 8 bits, so neighbours differ; i = 5 gives 185 + 1 = 186.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / 5);
  return pixels;
}

struct TDecoded {
  bool ok = false;
  // Width and height start at -1, so the later zero checks show that DecodePNG wrote them even
  // when it fails.
  int32_t width = -1, height = -1;
  std::vector<uint8_t> pixels;
};

TDecoded Decode(const std::vector<uint8_t>& bytes, int32_t channels) {
  TDecoded decoded;
  // Width, height and pixels come back through DecodePNG's out-parameters, with channels per pixel
  // as requested.
  decoded.ok = DecodePNG(bytes.data(), bytes.size(), channels, decoded.width, decoded.height,
                         decoded.pixels);
  return decoded;
}
}  // namespace

TEST(PNG, WrittenPicturesReadBackUnchanged) {
  const struct {
    int width, height, channels;
  } cases[] = {{1, 1, 3}, {3, 2, 3}, {2, 3, 4}, {97, 5, 4}, {300, 200, 3}};
  // Each size in both modes must start with the PNG signature, encode to the same bytes twice, and
  // decode to the same width, height and pixels.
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
  // Read as four channels, RGB gains alpha 255; opaque RGBA read as three loses its alpha.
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
  // A zero width, negative height, two channels or null pixels each give an empty file.
  EXPECT_TRUE(EncodePNG(pixels.data(), 0, 4, 3).empty());
  EXPECT_TRUE(EncodePNG(pixels.data(), 4, -1, 3).empty());
  EXPECT_TRUE(EncodePNG(pixels.data(), 2, 2, 2).empty());
  EXPECT_TRUE(EncodePNG(nullptr, 2, 2, 3).empty());

  const std::vector<uint8_t> good = EncodePNG(pixels.data(), 4, 4, 4);
  std::vector<uint8_t> corrupt = good;
  // Flipping the middle byte of a 4x4 RGBA file lands in its compressed data.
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
  // Every refusal returns false with width and height set to 0 and no pixels.
  for (const auto& c : cases) {
    const TDecoded decoded = Decode(c.bytes, c.channels);
    EXPECT_FALSE(decoded.ok) << c.name;
    EXPECT_EQ(decoded.width, 0) << c.name;
    EXPECT_EQ(decoded.height, 0) << c.name;
    EXPECT_TRUE(decoded.pixels.empty()) << c.name;
  }
}

namespace {
// zlib's inflate of a raw deflate stream; false when zlib refuses it or it does not end
// exactly at the end of the bytes.
bool Inflate(const std::vector<uint8_t>& stream, size_t expectedSize, std::vector<uint8_t>& out) {
  // One spare byte lets an overlong result show up in out's size after the resize.
  out.assign(expectedSize + 1, 0);
  z_stream z{};
  // Window bits of -15 make zlib read raw deflate data, with no zlib header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int result = inflate(&z, Z_FINISH);
  // Success needs the end of the stream and all input used, so bytes after the last block fail.
  const bool whole = result == Z_STREAM_END && z.avail_in == 0;
  out.resize(z.total_out);
  inflateEnd(&z);
  return whole;
}

// Bytes from a seeded mix of noise, runs of one byte and repeated 3- and 4-byte groups.
std::vector<uint8_t> Mixed(size_t size, uint32_t seed) {
  // The same seed always gives the same bytes.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (size_t at = 0; at < size;) {
    // Each run picks one of four kinds and a length of 1 to 600: noise, one value repeated, or a
    // copy of the byte 3 or 4 back; the first four bytes of the buffer take the value, having
    // nothing that far back.
    const uint32_t kind = random() % 4, length = 1 + random() % 600;
    const uint8_t value = uint8_t(random());
    for (uint32_t i = 0; i < length && at < size; ++i, ++at)
      bytes[at] = kind == 0   ? uint8_t(random())
                  : kind == 1 ? value
                  : at < 4    ? value
                              : bytes[at - (kind == 2 ? 3 : 4)];
  }
  return bytes;
}
}  // namespace

// Blocks hold 128 KB of input; the cases cross their boundaries, force the stored form, the
// longest match and code lengths a plain Huffman code would make longer than 15 bits.
TEST(FastDeflate, ZlibInflatesWhatItWrites) {
  // 131072 bytes, the 128 KB block.
  constexpr size_t Block = 131072;
  std::mt19937 random(7);
  std::vector<uint8_t> noise(Block * 2 + 9);
  for (uint8_t& byte : noise) byte = uint8_t(random());
  std::vector<uint8_t> runAcrossBlocks = noise;
  // 1600 bytes of 5, from 700 before the first block boundary to 900 past it.
  std::fill(runAcrossBlocks.begin() + Block - 700, runAcrossBlocks.begin() + Block + 900, 5);
  // Runs of 3, 4, 258, 259 and 517 bytes between single different bytes.
  std::vector<uint8_t> runLengths;
  // 258 is the longest deflate match, so 259 and 517 need more than one match; 3 is the shortest.
  for (const size_t length : {3, 4, 258, 259, 517, 3})
    for (int repeat = 0; repeat < 3; ++repeat) {
      runLengths.insert(runLengths.end(), length, uint8_t(length + repeat));
      runLengths.push_back(uint8_t(length + repeat + 100));
    }
  // Byte value k appears Fibonacci(k) times, shuffled: the deepest Huffman tree there is.
  std::vector<uint8_t> skewed;
  // a runs through 1, 1, 2, 3, 5 …, so the 24 byte values 0, 7, …, 161 total 121392 bytes.
  for (uint32_t k = 0, a = 1, b = 1; k < 24; ++k, b = a + b, a = b - a)
    skewed.insert(skewed.end(), a, uint8_t(k * 7));
  std::shuffle(skewed.begin(), skewed.end(), random);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t pixelBytes;
    size_t mostBytes;  // what the stream may take at most
  } cases[] = {
      {"empty", {}, 3, 8},
      {"one byte", {42}, 3, 16},
      {"zeros over three blocks", std::vector<uint8_t>(Block * 3 + 1, 0), 1, 3000},
      {"a block and one byte", Mixed(Block + 1, 1), 3, Block + 1},
      {"a block less one byte", Mixed(Block - 1, 2), 4, Block},
      {"noise (stored)", noise, 3, noise.size() + 5 * (noise.size() / 65535 + 3)},
      {"a run across a block boundary", runAcrossBlocks, 3, noise.size()},
      {"runs of 3 to 517", runLengths, 1, runLengths.size()},
      {"skewed counts", skewed, 1, skewed.size()},
      {"repeated 3-byte pixels", Mixed(50000, 3), 3, 50000},
      {"repeated 4-byte pixels", Mixed(50000, 4), 4, 50000},
  };
  for (const auto& c : cases) {
    // The leading marker shows FastDeflate appends to the vector; it is removed before the size
    // and inflate checks.
    std::vector<uint8_t> stream = {0xAB};  // appended to, not replaced
    FastDeflate(c.bytes.data(), c.bytes.size(), c.pixelBytes, stream);
    EXPECT_EQ(stream[0], 0xAB) << c.name;
    stream.erase(stream.begin());
    EXPECT_LE(stream.size(), c.mostBytes) << c.name;
    std::vector<uint8_t> again;
    // A second run into an empty vector must give the same bytes.
    FastDeflate(c.bytes.data(), c.bytes.size(), c.pixelBytes, again);
    EXPECT_EQ(again, stream) << c.name << ": not repeatable";
    std::vector<uint8_t> inflated;
    EXPECT_TRUE(Inflate(stream, c.bytes.size(), inflated)) << c.name;
    EXPECT_EQ(inflated, c.bytes) << c.name;
  }
}

TEST(FastDeflate, RandomMixturesInflateUnchanged) {
  std::mt19937 random(11);
  // 300 rounds of up to 4999 bytes each, with 1 to 4 pixel bytes.
  for (int round = 0; round < 300; ++round) {
    const std::vector<uint8_t> bytes = Mixed(random() % 5000, uint32_t(round));
    const int32_t pixelBytes = int32_t(1 + random() % 4);
    std::vector<uint8_t> stream, inflated;
    FastDeflate(bytes.data(), bytes.size(), pixelBytes, stream);
    ASSERT_TRUE(Inflate(stream, bytes.size(), inflated)) << "round " << round;
    ASSERT_EQ(inflated, bytes) << "round " << round;
  }
}

// Capture frames: libpng reads back exactly the pixels, whatever their shape and content.
TEST(PNG, FastFramesReadBackUnchanged) {
  auto picture = [](int width, int height, int channels, uint32_t seed) {
    // Every odd row is overwritten with the even row above it.
    std::vector<uint8_t> pixels = Mixed(size_t(width) * size_t(height) * size_t(channels), seed);
    // Parts that repeat the row above, as still parts of a frame do.
    for (size_t row = 1; row < size_t(height); row += 2)
      std::copy_n(pixels.begin() + long((row - 1) * size_t(width * channels)), width * channels,
                  pixels.begin() + long(row * size_t(width * channels)));
    return pixels;
  };
  // The smallest height whose filtered rows (a filter byte each) pass 128 KB.
  auto overABlock = [](int width, int channels) {
    // For 256 x 3, a row is 769 bytes; 131072 / 769 = 170, plus one gives 171 rows, 131499 bytes,
    // just past the block.
    return int(131072 / (width * channels + 1) + 1);
  };
  const struct {
    int width, height, channels;
  } cases[] = {{1, 1, 3},     {1, 700, 4},
               {5000, 1, 3},  {800, 600, 3},
               {333, 2, 4},   {256, overABlock(256, 3), 3},
               {77, overABlock(77, 4), 4}};
  uint32_t seed = 0;
  // Each row a ramp of its own slope: the pixel on the left predicts it, the one above not.
  {
    const int width = 600, height = 40;
    std::vector<uint8_t> ramps(size_t(width * height * 3));
    for (size_t i = 0; i < ramps.size(); ++i)
      ramps[i] = uint8_t((i % size_t(width * 3)) / 3 * (i / size_t(width * 3) * 7 + 1));
    const std::vector<uint8_t> file =
        EncodePNG(ramps.data(), width, height, 3, TPNGCompression::Fast);
    const TDecoded decoded = Decode(file, 3);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.pixels, ramps);
    // 72000 bytes of ramps must compress to under 3600.
    EXPECT_LT(file.size(), ramps.size() / 20) << "rows of ramps come out as runs";
  }
  for (const auto& c : cases)
    for (const bool zeros : {false, true}) {
      // Each case is encoded once all zeros and once mixed, with a new seed for each mixed
      // picture.
      const std::vector<uint8_t> pixels =
          zeros ? std::vector<uint8_t>(size_t(c.width * c.height * c.channels), 0)
                : picture(c.width, c.height, c.channels, ++seed);
      const std::vector<uint8_t> file =
          EncodePNG(pixels.data(), c.width, c.height, c.channels, TPNGCompression::Fast);
      const TDecoded decoded = Decode(file, c.channels);
      const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                               std::to_string(c.channels) + (zeros ? " zeros" : " mixed");
      ASSERT_TRUE(decoded.ok) << what;
      EXPECT_EQ(decoded.width, c.width) << what;
      EXPECT_EQ(decoded.height, c.height) << what;
      EXPECT_EQ(decoded.pixels, pixels) << what;
    }
}
