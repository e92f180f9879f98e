// Picture readers without GL: decoders, messages, resource mode and the reference files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/BMP.h"
#include "engine/JPEG.h"
#include "engine/LMO2Textures.h"
#include "engine/TGA.h"
#include "tests/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Message = std::pair<std::string, std::string>;

// Writes the low 16 bits of value, least significant byte first, the byte order the BMP and TGA
// headers use.
void PutU16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// The defaults describe a 2 x 2 uncompressed 24-bit bitmap. Each field changes one header field,
// so a test can break exactly one thing.
struct TBmpFixture {
  int32_t width = 2;
  int32_t height = 2;  // negative: rows stored top row first
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  uint32_t gapBeforePixels = 0;
  uint32_t sizeImage = 0;
  const char* signature = "BM";
};

// A bitmap whose pixel (x, row) holds B = x, G = row, R = 0x80 + row*16 + x, rows padded.
Bytes MakeBMP(const TBmpFixture& f) {
  // A negative height (top row first) has the same number of rows as the positive one, so the
  // pixel data is laid out the same way.
  const uint32_t rows = uint32_t(std::abs(f.height));
  // Each row is width * 3 bytes rounded up to a multiple of 4. Width 1 gives 3, rounded to 4;
  // width 5 gives 15, rounded to 16. A width of zero or less gives no pixel bytes at all.
  const uint32_t rowBytes = f.width > 0 ? (uint32_t(f.width) * 3 + 3) & ~3u : 0;
  // 54 bytes of file and info headers, then 4 bytes per palette entry, then the gap; the pixels
  // start at this offset.
  const uint32_t offset = 54 + f.colorsUsed * 4 + f.gapBeforePixels;
  // Palette, gap and row padding keep the 0xEE fill, so a reader that took them as pixels would
  // produce wrong values.
  Bytes bytes(offset + rowBytes * rows, 0xEE);
  bytes[0] = uint8_t(f.signature[0]);
  bytes[1] = uint8_t(f.signature[1]);
  PutU32(bytes, 2, uint32_t(bytes.size()));
  PutU32(bytes, 6, 0);
  PutU32(bytes, 10, offset);
  PutU32(bytes, 14, 40);
  PutU32(bytes, 18, uint32_t(f.width));
  PutU32(bytes, 22, uint32_t(f.height));
  PutU16(bytes, 26, 1);
  PutU16(bytes, 28, f.bitCount);
  PutU32(bytes, 30, f.compression);
  PutU32(bytes, 34, f.sizeImage);
  // Zeros bytes 38 to 53 before colorsUsed is written at 46; the other order would wipe it.
  for (size_t at = 38; at < 54; at += 4) PutU32(bytes, at, 0);
  PutU32(bytes, 46, f.colorsUsed);
  for (uint32_t row = 0; row < rows; ++row)
    for (int32_t x = 0; x < f.width; ++x) {
      // Rows are written in file order, so row 0 here is the bottom row when the height is
      // positive and the top row when it is negative.
      uint8_t* p = &bytes[offset + row * rowBytes + uint32_t(x) * 3];
      p[0] = uint8_t(x);
      p[1] = uint8_t(row);
      p[2] = uint8_t(0x80 + row * 16 + uint32_t(x));
    }
  return bytes;
}

// Builds the 18-byte TGA header: id length at 0, colour map type at 1, image type at 2, width at
// 12, height at 14, depth at 16, descriptor at 17. The image id follows straight after, before any
// pixels, and the colour map fields stay zero.
Bytes TgaHeader(uint8_t imageType, uint8_t depth, uint16_t width, uint16_t height,
                uint8_t descriptor = 0, uint8_t colorMapType = 0, const std::string& id = "") {
  Bytes bytes(18, 0);
  bytes[0] = uint8_t(id.size());
  bytes[1] = colorMapType;
  bytes[2] = imageType;
  PutU16(bytes, 12, width);
  PutU16(bytes, 14, height);
  bytes[16] = depth;
  bytes[17] = descriptor;
  for (char c : id) bytes.push_back(uint8_t(c));
  return bytes;
}

// The bytes without their last count.
Bytes operator-(Bytes a, size_t count) {
  a.resize(a.size() - count);
  return a;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The decoder's success flag, the picture it filled and the message it set, kept together so each
// check can look at all three.
struct TDecoded {
  bool ok = false;
  TPicture picture;
  TPictureMessage message;
};

// Any reader other than BMP or TGA goes to DecodeJPG. name appears in the message text, and
// fromResource changes its wording, as the JPEG test shows.
TDecoded Decode(TPictureReader reader, const Bytes& bytes, const std::string& name = "pic",
                bool fromResource = false) {
  TDecoded result;
  auto decode = reader == TPictureReader::BMP   ? DecodeBMP
                : reader == TPictureReader::TGA ? DecodeTGA
                                                : DecodeJPG;
  result.ok =
      decode(bytes.data(), bytes.size(), name, fromResource, result.picture, result.message);
  return result;
}

Message MessageOf(const TDecoded& decoded) {
  return {decoded.message.Caption, decoded.message.Text};
}

// ---- BMP ----

TEST(BMPReader, PaddedRowsComeOutPackedBottomRowFirstAsRGB) {
  // Widths 1 to 5 give rows of 3, 6, 9, 12 and 15 bytes, padded by 1, 2, 3, 0 and 1, so every
  // padding case is read.
  for (int32_t width : {1, 2, 3, 4, 5}) {
    TBmpFixture fixture;
    fixture.width = width;
    fixture.height = 3;
    const TDecoded decoded = Decode(TPictureReader::BMP, MakeBMP(fixture));
    ASSERT_TRUE(decoded.ok) << width;
    EXPECT_EQ(decoded.picture.Channels, 3);
    // The output is packed: width * 3 bytes per row, with no padding, for all 3 rows.
    ASSERT_EQ(decoded.picture.Pixels.size(), size_t(width) * 3 * 3);
    for (int32_t row = 0; row < 3; ++row)
      for (int32_t x = 0; x < width; ++x) {
        // Output row equals stored row, since both are bottom row first. Bytes come out RGB, so
        // p[0] holds the fixture's R and p[2] the stored B, x.
        const uint8_t* p = &decoded.picture.Pixels[size_t(row * width + x) * 3];
        EXPECT_EQ(p[0], 0x80 + row * 16 + x) << width << " " << x << "," << row;
        EXPECT_EQ(p[1], row);
        EXPECT_EQ(p[2], x);
      }
  }
}

TEST(BMPReader, TopDownRowsAreTurnedBottomRowFirst) {
  TBmpFixture fixture;
  fixture.height = -3;
  const TDecoded decoded = Decode(TPictureReader::BMP, MakeBMP(fixture));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.picture.Height, 3);
  // Stored row 0 is the top row, so it comes last.
  EXPECT_EQ(decoded.picture.Pixels[2 * 2 * 3 + 1], 0);
  // The first output row's green is 2, the stored bottom row.
  EXPECT_EQ(decoded.picture.Pixels[1], 2);
}

TEST(BMPReader, PixelsStartAtTheHeadersOffsetAfterPaletteAndGap) {
  TBmpFixture fixture;
  // 3 palette entries (12 bytes) plus a 10-byte gap put the pixels at offset 76, so the reader
  // must follow the header's offset, not assume 54. The first two red bytes belong to pixels (0,
  // 0) and (1, 0).
  fixture.colorsUsed = 3;
  fixture.gapBeforePixels = 10;
  const TDecoded decoded = Decode(TPictureReader::BMP, MakeBMP(fixture));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.picture.Pixels[0], 0x80);
  EXPECT_EQ(decoded.picture.Pixels[3], 0x81);
}

TEST(BMPReader, RefusesWhatItCannotReadWithItsMessage) {
  const std::string unsupported =
      "Couldn't load \"pic\". Only uncompressed 24 bit BMP files supported.";
  // Builds the default fixture with one change made by the given lambda.
  auto with = [](auto change) {
    TBmpFixture fixture;
    change(fixture);
    return MakeBMP(fixture);
  };
  // The header announces 4 palette entries (16 bytes), but only 10 bytes follow the headers.
  Bytes shortPalette = with([](TBmpFixture& f) { f.colorsUsed = 4; });
  shortPalette.resize(54 + 10);
  // The last row may lack its padding, but not its pixels.
  Bytes shortData = MakeBMP(TBmpFixture{}) - 3;
  Bytes shortHeader = MakeBMP(TBmpFixture{});
  // 40 bytes is shorter than the 54 bytes of headers, so it is refused with the unsupported
  // message rather than a read error.
  shortHeader.resize(40);
  struct TCase {
    const char* what;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"palette short", shortPalette, "Error reading palette"},
      {"pixels short", shortData, "Error reading bitmap data"},
      {"header short", shortHeader, unsupported},
      {"signature", with([](TBmpFixture& f) { f.signature = "XX"; }), unsupported},
      {"8 bits", with([](TBmpFixture& f) { f.bitCount = 8; }), unsupported},
      {"32 bits", with([](TBmpFixture& f) { f.bitCount = 32; }), unsupported},
      {"compressed", with([](TBmpFixture& f) { f.compression = 1; }), unsupported},
      {"width 0", with([](TBmpFixture& f) { f.width = 0; }), "Error reading bitmap data"},
      {"height 0", with([](TBmpFixture& f) { f.height = 0; }), "Error reading bitmap data"},
      {"negative width", with([](TBmpFixture& f) { f.width = -2; }), "Error reading bitmap data"},
  };
  // Every refusal uses the caption "BMP Unit" and must leave no pixels behind.
  for (const TCase& c : cases) {
    const TDecoded decoded = Decode(TPictureReader::BMP, c.bytes);
    EXPECT_FALSE(decoded.ok) << c.what;
    EXPECT_EQ(MessageOf(decoded), Message("BMP Unit", c.text)) << c.what;
    EXPECT_TRUE(decoded.picture.Pixels.empty()) << c.what;
  }
}

TEST(BMPReader, AHeaderClaimingMorePixelsThanTheFileHoldsIsRefusedBeforeAllocating) {
  // Each side squared is at least 16384 x 16384 pixels, from a file that holds 16 pixel bytes. The
  // refusal is the read error, not the too-large message, because the file cannot hold the pixels
  // the header claims.
  for (int32_t side : {65535, 16384, 1 << 30}) {
    Bytes bytes = MakeBMP(TBmpFixture{});
    PutU32(bytes, 18, uint32_t(side));
    PutU32(bytes, 22, uint32_t(side));
    const TDecoded decoded = Decode(TPictureReader::BMP, bytes);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(MessageOf(decoded), Message("BMP Unit", "Error reading bitmap data"));
  }
}

// ---- TGA ----

TEST(TGAReader, UncompressedPixelsSwapToRGBAndRGBAWithAlphaKept) {
  // Type 2 is uncompressed true colour; each stored BGR triple comes out as RGB.
  const Bytes bgr = {10, 20, 30, 11, 21, 31};
  TDecoded decoded = Decode(TPictureReader::TGA, TgaHeader(2, 24, 2, 1) + bgr);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.picture.Channels, 3);
  EXPECT_EQ(decoded.picture.Pixels, (Bytes{30, 20, 10, 31, 21, 11}));

  const Bytes bgra = {10, 20, 30, 40, 11, 21, 31, 41};
  // At 32 bits the alpha byte stays fourth, and Channels becomes 4.
  decoded = Decode(TPictureReader::TGA, TgaHeader(2, 32, 1, 2) + bgra);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.picture.Channels, 4);
  EXPECT_EQ(decoded.picture.Pixels, (Bytes{30, 20, 10, 40, 31, 21, 11, 41}));
}

// A packet header with the high bit set repeats one pixel; the low 7 bits plus one give the count.
// 0x00 and 0x7F are raw packets of 1 and 128 pixels, 0x80 and 0xFF runs of 1 and 128. Each picture
// is exactly one packet wide and one row high.
TEST(TGAReader, RunLengthPacketsWriteTheCountTheHeaderGives) {
  struct TCase {
    uint8_t header;
    size_t pixels;
    bool run;
  } cases[] = {{0x00, 1, false}, {0x7F, 128, false}, {0x80, 1, true}, {0xFF, 128, true}};
  for (const TCase& c : cases) {
    Bytes packet = {c.header};
    // A run packet carries one pixel, a raw packet one pixel per count, with pixel i storing i in
    // its first byte.
    for (size_t i = 0; i < (c.run ? 1 : c.pixels); ++i) {
      const Bytes bgra = {uint8_t(i), 2, 3, 200};
      packet = packet + bgra;
    }
    const TDecoded decoded =
        Decode(TPictureReader::TGA, TgaHeader(10, 32, uint16_t(c.pixels), 1) + packet);
    ASSERT_TRUE(decoded.ok) << int(c.header);
    ASSERT_EQ(decoded.picture.Pixels.size(), c.pixels * 4);
    for (size_t i = 0; i < c.pixels; ++i) {
      const uint8_t* p = &decoded.picture.Pixels[i * 4];
      EXPECT_EQ(p[0], 3);
      // p[2] is the first stored byte after the swap: i for raw pixels, and 0 in a run, because
      // only pixel 0 was stored.
      EXPECT_EQ(p[2], c.run ? 0 : uint8_t(i)) << int(c.header) << " pixel " << i;
      EXPECT_EQ(p[3], 200);
    }
  }
}

TEST(TGAReader, RunsMayCrossRowsAndTheIdFieldIsSkipped) {
  const Bytes packets = {0x82, 1, 2, 3, 0x00, 4, 5, 6};  // 3 pixels of one colour, 1 raw
  // Type 10 is the run-length kind. The 5-byte id must be skipped using its length at byte 0, and
  // the 3-pixel run fills row 0 and goes on into row 1.
  const TDecoded decoded =
      Decode(TPictureReader::TGA, TgaHeader(10, 24, 2, 2, 0, 0, "ident") + packets);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.picture.Pixels, (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}));

  const TDecoded raw =
      Decode(TPictureReader::TGA, TgaHeader(2, 24, 1, 1, 0, 0, "abcdef") + Bytes{7, 8, 9});
  ASSERT_TRUE(raw.ok);
  EXPECT_EQ(raw.picture.Pixels, (Bytes{9, 8, 7}));
}

TEST(TGAReader, TopLeftOriginComesOutBottomRowFirst) {
  const Bytes rows = {1, 1, 1, 2, 2, 2};  // top row first in the file
  // Descriptor bit 0x20 marks a top-left origin, so the reader reverses the rows. With 0x00 the
  // same bytes are already bottom row first and come out as stored.
  const TDecoded top = Decode(TPictureReader::TGA, TgaHeader(2, 24, 1, 2, 0x20) + rows);
  ASSERT_TRUE(top.ok);
  EXPECT_EQ(top.picture.Pixels, (Bytes{2, 2, 2, 1, 1, 1}));
  const TDecoded bottom = Decode(TPictureReader::TGA, TgaHeader(2, 24, 1, 2, 0x00) + rows);
  EXPECT_EQ(bottom.picture.Pixels, rows);
}

TEST(TGAReader, RefusesWhatItCannotReadWithItsMessage) {
  const std::string prefix = "Couldn't load \"pic\". ";
  // Formats the reader does not handle get the "Couldn't load" prefix; data that is short or
  // overruns the picture gets the read message.
  const std::string unreadable = "Couldn't read file \"pic\".";
  struct TCase {
    const char* what;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"colour-mapped type", TgaHeader(1, 8, 1, 1) + Bytes{0},
       prefix + "Only 24 and 32bit TGA supported."},
      {"grey type", TgaHeader(3, 8, 1, 1) + Bytes{0}, prefix + "Only 24 and 32bit TGA supported."},
      {"colour map on type 2", TgaHeader(2, 24, 1, 1, 0, 1) + Bytes{0, 0, 0},
       prefix + "Colormapped TGA files not supported."},
      {"16 bits", TgaHeader(2, 16, 1, 1) + Bytes{0, 0},
       prefix + "Only 24 and 32 bit TGA files supported."},
      {"pixels short", TgaHeader(2, 24, 2, 1) + Bytes{1, 2, 3, 4, 5}, unreadable},
      {"header short", Bytes(17, 0), unreadable},
      {"width 0", TgaHeader(2, 24, 0, 1), unreadable},
      {"id past the end", TgaHeader(2, 24, 1, 1, 0, 0, "abc") - 2, unreadable},
      {"runs end early", TgaHeader(10, 24, 4, 1) + Bytes{0x81, 1, 2, 3}, unreadable},
      {"raw packet cut off", TgaHeader(10, 24, 2, 1) + Bytes{0x01, 1, 2, 3, 4}, unreadable},
      {"run past the picture", TgaHeader(10, 24, 2, 1) + Bytes{0x82, 1, 2, 3}, unreadable},
      {"raw past the picture", TgaHeader(10, 24, 1, 1) + Bytes{0x01, 1, 2, 3, 4, 5, 6}, unreadable},
      {"huge size from tiny data", TgaHeader(10, 32, 65535, 65535) + Bytes{0xFF, 1, 2, 3, 4},
       unreadable},
  };
  // Every case fails with the caption "TGA File Error". Packets that overrun count as unreadable
  // rather than being clipped: 0x82 is 3 pixels for a 2-pixel picture, 0x01 is 2 raw pixels for 1.
  for (const TCase& c : cases) {
    const TDecoded decoded = Decode(TPictureReader::TGA, c.bytes);
    EXPECT_FALSE(decoded.ok) << c.what;
    EXPECT_EQ(MessageOf(decoded), Message("TGA File Error", c.text)) << c.what;
  }
}

// ---- size limits ----

// A picture the file holds completely but larger than the readers take is refused in the
// reader's own caption, saying so, not as unreadable or missing.
TEST(PictureReaders, ACompletePictureOverTheSizeLimitIsRefusedAsTooLarge) {
  // 16385 x 1 is over the side limit. 16384 x 16384 is within it but over 64 megapixels. Every
  // case holds all of its pixels, so the refusal must name size, not unreadable data.
  const std::string tooLarge =
      "Couldn't load \"pic\". Pictures over 16384 pixels a side or 64 megapixels are not "
      "supported.";
  // 16384 x 16384 in runs of 128 pixels: 8 MB of packets.
  Bytes runs;
  runs.reserve(size_t(16384) * 16384 / 128 * 4);
  // Each 4-byte packet 0xFF is a run of 128 pixels. 16384 * 16384 / 128 = 2,097,152 packets cover
  // the picture exactly.
  for (size_t i = 0; i < size_t(16384) * 16384 / 128; ++i) runs.insert(runs.end(), {0xFF, 1, 2, 3});
  TBmpFixture wide;
  wide.width = 16385;
  wide.height = 1;
  const struct {
    const char* what;
    TPictureReader reader;
    Bytes bytes;
    Message expected;
  } cases[] = {
      {"BMP 16385 x 1", TPictureReader::BMP, MakeBMP(wide), {"BMP Unit", tooLarge}},
      {"TGA 16385 x 1", TPictureReader::TGA, TgaHeader(2, 24, 16385, 1) + Bytes(16385 * 3, 7),
       {"TGA File Error", tooLarge}},
      {"run-length TGA 16384 x 16384", TPictureReader::TGA, TgaHeader(10, 24, 16384, 16384) + runs,
       {"TGA File Error", tooLarge}},
  };
  for (const auto& c : cases) {
    const TDecoded decoded = Decode(c.reader, c.bytes);
    EXPECT_FALSE(decoded.ok) << c.what;
    EXPECT_EQ(MessageOf(decoded), c.expected) << c.what;
    // A refused picture must hold no pixels.
    EXPECT_TRUE(decoded.picture.Pixels.empty()) << c.what;
  }
}

// ---- JPEG ----

TEST(JPGReader, BrokenTruncatedOrOversizedPicturesAreRefusedWithItsMessage) {
  const Bytes hopper = ReadBytes(TestDataDir() + "/jpeg/hopper.jpg");
  ASSERT_GT(hopper.size(), 1000u);
  // The first half of a valid JPEG, cut off mid-stream.
  Bytes truncated(hopper.begin(), hopper.begin() + ptrdiff_t(hopper.size() / 2));
  Bytes oversized = hopper;
  // In the SOF0 segment, i + 5 and i + 7 are the high bytes of height and width, so both become at
  // least 0xFF00. Requiring i + 8 < size keeps the width's low byte inside the file.
  for (size_t i = 0; i + 8 < oversized.size(); ++i)
    if (oversized[i] == 0xFF && oversized[i + 1] == 0xC0) {  // SOF0: length, precision, H, W
      oversized[i + 5] = 0xFF;
      oversized[i + 7] = 0xFF;
      break;
    }
  // JPEG failures use the caption "BMP Unit" and quote the name.
  const Message expected("BMP Unit", "Couldn't load JPG - \"pic\"");
  for (const Bytes& bytes :
       {Bytes{}, Bytes{0xFF, 0xD8, 0xFF}, Bytes(100, 0x42), truncated, oversized}) {
    const TDecoded decoded = Decode(TPictureReader::JPG, bytes);
    EXPECT_FALSE(decoded.ok) << bytes.size();
    EXPECT_EQ(MessageOf(decoded), expected);
  }
  // With fromResource set, the text says "JPG Resource" and quotes the name given.
  const TDecoded fromResource = Decode(TPictureReader::JPG, truncated, "pic.jpg", true);
  EXPECT_EQ(MessageOf(fromResource),
            Message("BMP Unit", "Couldn't load JPG Resource - \"pic.jpg\""));
}

TEST(JPGReader, ComesOutRGBABottomRowFirstWithOpaqueAlpha) {
  // A greyscale JPEG still comes out with 4 channels: all pixels opaque, with equal red, green and
  // blue.
  const Bytes bytes = ReadBytes(TestDataDir() + "/jpeg/hopper_gray.jpg");
  const TDecoded decoded = Decode(TPictureReader::JPG, bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.picture.Channels, 4);
  bool allOpaque = true, grey = true;
  for (size_t i = 0; i < decoded.picture.Pixels.size(); i += 4) {
    const uint8_t* p = &decoded.picture.Pixels[i];
    allOpaque = allOpaque && p[3] == 255;
    grey = grey && p[0] == p[1] && p[1] == p[2];
  }
  EXPECT_TRUE(allOpaque);
  EXPECT_TRUE(grey);
}

// ---- sources, names and dispatch ----

TEST(PictureSources, FileMessagesUseTheNameAsGivenAndBackslashesOpenSubdirectories) {
  TTempDir dir;
  std::filesystem::create_directory(dir / "overlays");
  // The name uses backslashes after the temp path; reading it must find overlays/one.tga, so
  // backslashes act as folder separators.
  const std::string tgaName = dir.Path() + "\\overlays\\one.tga";
  WriteBytes(dir / "overlays/one.tga", TgaHeader(2, 24, 1, 1) + Bytes{1, 2, 3});
  TPicture picture;
  TPictureMessage message;
  EXPECT_TRUE(ReadPicture(TPictureReader::TGA, tgaName, false, picture, message));
  EXPECT_EQ(picture.Pixels, (Bytes{3, 2, 1}));

  struct TCase {
    TPictureReader reader;
    std::string name;
    Message expected;
  } cases[] = {
      {TPictureReader::BMP, "missing\\a.bmp", {"BMP Unit", "Error opening missing\\a.bmp"}},
      {TPictureReader::TGA, "missing\\a.tga", {"TGA Texture", "File not found  - missing\\a.tga"}},
      {TPictureReader::JPG,
       "missing\\a.jpg",
       {"BMP Unit", "Couldn't load JPG - \"missing\\a.jpg\""}},
  };
  // Each reader's missing-file message keeps the name exactly as given, backslashes included, and
  // is compared exactly, spacing included.
  for (const TCase& c : cases) {
    EXPECT_FALSE(ReadPicture(c.reader, c.name, false, picture, message));
    EXPECT_EQ(Message(message.Caption, message.Text), c.expected);
  }
}

TEST(PictureSources, ResourcesAreNamedByTheTextBeforeTheFirstDot) {
  // Resources are held globally, so the table is emptied before and after the test to keep other
  // tests unaffected.
  ClearPictureResources();
  AddPictureResource("title", "TGA", TgaHeader(2, 24, 1, 1) + Bytes{1, 2, 3});
  AddPictureResource("short", "BMP", MakeBMP(TBmpFixture{}));
  {
    // A 70-byte 2 x 2 bitmap cut by 4 bytes loses the last row's 2 padding bytes and 2 pixel
    // bytes.
    AddPictureResource("cut", "BMP", MakeBMP(TBmpFixture{}) - 4);
    Bytes cutTga = TgaHeader(2, 24, 2, 1) + Bytes{1, 2, 3};
    // The same name under type TGA is a second resource, so lookup goes by name and type. This 2 x
    // 1 picture needs 6 pixel bytes and has 3.
    AddPictureResource("cut", "TGA", cutTga);
  }
  TPicture picture;
  TPictureMessage message;
  // "title.final.tga" is looked up as "title", the text before the first dot.
  EXPECT_TRUE(ReadPicture(TPictureReader::TGA, "title.final.tga", true, picture, message));
  EXPECT_EQ(picture.Pixels, (Bytes{3, 2, 1}));
  EXPECT_TRUE(ReadPicture(TPictureReader::BMP, "short.bmp", true, picture, message));

  struct TCase {
    TPictureReader reader;
    std::string name;
    Message expected;
  } cases[] = {
      {TPictureReader::BMP, "title.bmp", {"BMP Texture", "File not found in resource - title.bmp"}},
      {TPictureReader::JPG, "title.jpg", {"JPG Texture", "File not found in resource - title.jpg"}},
      {TPictureReader::TGA, "none.tga", {"TGA Texture", "File not found in resource - none.tga"}},
      {TPictureReader::BMP, "cut.bmp", {"BMP Unit", "Unable to read from resource - cut.bmp"}},
      {TPictureReader::TGA, "cut.tga", {"BMP Unit", "Unable to read from resource - cut.tga"}},
  };
  // A name or type not registered gives "File not found in resource" under the reader's texture
  // caption. A resource that exists but fails to decode gives "BMP Unit" for both BMP and TGA.
  for (const TCase& c : cases) {
    EXPECT_FALSE(ReadPicture(c.reader, c.name, true, picture, message)) << c.name;
    EXPECT_EQ(Message(message.Caption, message.Text), c.expected);
  }
  ClearPictureResources();
}

TEST(LoadTexture, PicksTheReaderByTheUpperCasedLastFourCharacters) {
  struct TCase {
    const char* name;
    TPictureReader reader;
  } cases[] = {{"a.bmp", TPictureReader::BMP},   {"a.JPG", TPictureReader::JPG},
               {"a.jpg", TPictureReader::JPG},   {"a.Tga", TPictureReader::TGA},
               {"a.jpeg", TPictureReader::None}, {"noextension", TPictureReader::None},
               {"bmp", TPictureReader::None},    {".TGA", TPictureReader::TGA}};
  // The last four characters, upper-cased, must be ".BMP", ".JPG" or ".TGA". "a.jpeg" ends in
  // "JPEG" and "bmp" has only three characters, so neither selects a reader; ".TGA" is exactly
  // four and does.
  for (const TCase& c : cases) EXPECT_EQ(ReaderForName(c.name), c.reader) << c.name;

  // Names that select no reader show nothing and leave the texture alone.
  TMessageCapture capture;
  // A value the loaders never produce, so any change to it shows.
  uint32_t texture = 1234;
  LoadTexture("missing.jpeg", texture, false);
  LoadTexture("missing", texture, false);
  EXPECT_EQ(texture, 1234u);
  EXPECT_TRUE(capture.Messages().empty());
  // A ".Tga" name does select the TGA reader: it finds no file, shows one message and leaves the
  // texture unchanged.
  LoadTexture("missing.Tga", texture, false);
  EXPECT_EQ(texture, 1234u);
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0], Message("TGA Texture", "File not found  - missing.Tga"));
}

TEST(LoadTexture, FailingReadersShowOneMessageAndKeepTheTexture) {
  // The capture starts first, so all four failing loads land in it.
  TMessageCapture capture;
  TTempDir dir;
  WriteBytes(dir / "bad.tga", TgaHeader(3, 8, 1, 1) + Bytes{0});
  uint32_t texture = 77;
  // LoadTGAFile and LoadTGATexture refuse the type-3 file with identical messages.
  EXPECT_FALSE(LoadTGAFile(dir / "bad.tga", texture));
  EXPECT_FALSE(LoadTGATexture(dir / "bad.tga", texture, false));
  EXPECT_FALSE(LoadBMPTexture(dir / "none.bmp", texture, false));
  EXPECT_FALSE(LoadJPGTexture(dir / "none.jpg", texture, true));
  EXPECT_EQ(texture, 77u);
  // Each failing call shows exactly one message.
  ASSERT_EQ(capture.Messages().size(), 4u);
  EXPECT_EQ(capture.Messages()[0].first, "TGA File Error");
  EXPECT_EQ(capture.Messages()[1], capture.Messages()[0]);
  EXPECT_EQ(capture.Messages()[2].first, "BMP Unit");
  EXPECT_EQ(capture.Messages()[3].first, "JPG Texture");
}

TEST(PixelSwaps, SwapRedBlueAndCopySwapPixel) {
  Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Swaps bytes 0 and 2 of each 3-byte pixel, for the given count only; the third pixel (7, 8, 9)
  // is left alone.
  SwapRedBlue(pixels.data(), 2);
  EXPECT_EQ(pixels, (Bytes{3, 2, 1, 6, 5, 4, 7, 8, 9}));
  const uint8_t source[4] = {10, 20, 30, 40};
  uint8_t dest[4] = {};
  // Copies 4 bytes with the first and third swapped, leaving the fourth in place.
  CopySwapPixel(source, dest);
  EXPECT_EQ(Bytes(dest, dest + 4), (Bytes{30, 20, 10, 40}));
}

// ---- the public reference pictures ----

std::string JsonField(const std::string& json, const std::string& key) {
  // The reference files put top-level fields on their own lines, indented by one space, which
  // nested fields are not.
  const std::string marker = "\n \"" + key + "\": ";  // top-level fields only
  const size_t at = json.find(marker);
  if (at == std::string::npos) return "";
  const size_t start = at + marker.size();
  // Returns the raw text up to the next comma or newline, so a string value keeps its quotes and a
  // number stays digits.
  return json.substr(start, json.find_first_of(",\n", start) - start);
}

struct TSample {
  int x, y, rgba[4];
};

std::vector<TSample> Samples(const std::string& json) {
  std::vector<TSample> samples;
  size_t at = json.find("\"samples_top_down\"");
  // Parses every {"x" object from the samples key to the end of the text. Objects that do not
  // match the exact spacing are skipped, and ++at moves past the current match. Without the key
  // the result is empty, which the test asserts against.
  while (at != std::string::npos && (at = json.find("{\"x\"", at)) != std::string::npos) {
    TSample s{};
    if (std::sscanf(json.c_str() + at, "{\"x\": %d, \"y\": %d, \"rgba\": [%d, %d, %d, %d]", &s.x,
                    &s.y, &s.rgba[0], &s.rgba[1], &s.rgba[2], &s.rgba[3]) == 6)
      samples.push_back(s);
    ++at;
  }
  return samples;
}

// Files the readers refuse, with the end of the message they show.
struct TRefusal {
  const char* file;
  const char* caption;
  const char* textEnd;
};
// For the CMYK JPEG only the closing quote is checked, since the JPEG message holds the quoted
// path and no reason.
const TRefusal Refusals[] = {
    {"bmp/badbitcount.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal1.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal4.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal8.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal8os2.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal8rle.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal8topdown.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/pal8v5.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/rgb16.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/rgb24jpeg.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/rgb32.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"bmp/shortfile.bmp", "BMP Unit", "Only uncompressed 24 bit BMP files supported."},
    {"tga/200x32_l_bl_raw.tga", "TGA File Error", "Only 24 and 32bit TGA supported."},
    {"tga/200x32_la_bl_rle.tga", "TGA File Error", "Only 24 and 32bit TGA supported."},
    {"tga/200x32_p_bl_raw.tga", "TGA File Error", "Only 24 and 32bit TGA supported."},
    {"tga/ucm8.tga", "TGA File Error", "Only 24 and 32bit TGA supported."},
    {"tga/rgba16.tga", "TGA File Error", "Only 24 and 32 bit TGA files supported."},
    {"jpeg/pil_sample_cmyk.jpg", "BMP Unit", "\""},
};

// Looks the relative path up by exact string; nullptr means the file must load.
const TRefusal* RefusalFor(const std::string& relative) {
  for (const TRefusal& refusal : Refusals)
    if (relative == refusal.file) return &refusal;
  return nullptr;
}

// Keeps only names that select a reader, which leaves out the .ref.json files beside them. The
// list is sorted because directory_iterator gives no set order.
std::vector<std::string> ReferencePictures() {
  std::vector<std::string> files;
  for (const char* folder : {"bmp", "tga", "jpeg"})
    for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/" + folder)) {
      const std::string name = entry.path().filename().string();
      if (ReaderForName(name) != TPictureReader::None)
        files.push_back(std::string(folder) + "/" + name);
    }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(ReferencePictures, EachLoadsWithTheReferencePixelsOrIsRefusedWithAMessage) {
  const std::vector<std::string> files = ReferencePictures();
  // Counts files per folder (bmp, tga, jpeg), so a picture added to or removed from testdata fails
  // here.
  ASSERT_EQ(files.size(), 22u + 20u + 16u);
  for (const std::string& relative : files) {
    SCOPED_TRACE(relative);
    const std::string path = TestDataDir() + "/" + relative;
    const Bytes jsonBytes = ReadBytes(path + ".ref.json");
    const std::string json(jsonBytes.begin(), jsonBytes.end());
    TPicture picture;
    TPictureMessage message;
    const bool ok = ReadPicture(ReaderForName(relative), path, false, picture, message);
    if (const TRefusal* refusal = RefusalFor(relative)) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(message.Caption, refusal->caption);
      EXPECT_TRUE(message.Text.ends_with(refusal->textEnd)) << message.Text;
      // File messages keep the name as given, so the full path must appear in the text.
      EXPECT_NE(message.Text.find(path), std::string::npos);
      continue;
    }
    ASSERT_TRUE(ok) << message.Text;
    EXPECT_EQ(std::to_string(picture.Width), JsonField(json, "width"));
    EXPECT_EQ(std::to_string(picture.Height), JsonField(json, "height"));
    const std::vector<TSample> samples = Samples(json);
    ASSERT_FALSE(samples.empty());
    for (const TSample& s : samples) {
      // The reference counts y from the top, while the buffer starts at the bottom: with height
      // 32, y = 0 is row 31.
      const size_t row = size_t(picture.Height - 1 - s.y);  // buffer is bottom row first
      const uint8_t* p =
          &picture.Pixels[(row * size_t(picture.Width) + size_t(s.x)) * size_t(picture.Channels)];
      for (int c = 0; c < 4; ++c) {
        // Pictures without alpha are compared as if their alpha were 255.
        const int value = c < picture.Channels ? p[c] : 255;
        EXPECT_EQ(value, s.rgba[c]) << "sample " << s.x << "," << s.y << " channel " << c;
      }
    }
  }
}

TEST(ReferencePictures, PictureToolReportsTheReferenceHashOrTheRefusal) {
  TTempDir dir;
  size_t compared = 0;
  for (const std::string& relative : ReferencePictures()) {
    SCOPED_TRACE(relative);
    const std::string path = TestDataDir() + "/" + relative;
    const Bytes jsonBytes = ReadBytes(path + ".ref.json");
    const std::string json(jsonBytes.begin(), jsonBytes.end());
    const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), {"picture", path});
    if (const TRefusal* refusal = RefusalFor(relative)) {
      EXPECT_EQ(run.exitCode, 1);
      // rfind with position 0 succeeds only when stdout starts with the caption and ": ".
      EXPECT_EQ(run.out.rfind(std::string(refusal->caption) + ": ", 0), 0u) << run.out;
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string hash = JsonField(json, "rgba_sha256_top_down");
    ASSERT_EQ(hash.size(), 66u);
    EXPECT_NE(run.out.find("\"rgba_sha256_top_down\": " + hash), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"width\": " + JsonField(json, "width") + ","), std::string::npos);
    ++compared;
  }
  // 58 files minus the 18 refusals leaves 40 hashes compared.
  EXPECT_EQ(compared, 40u);

  const std::string png = dir / "hopper.png";
  const TProcessResult run = RunProgram(
      ProgramPath("kivera-tool"), {"picture", TestDataDir() + "/bmp/hopper.bmp", "--png", png});
  EXPECT_EQ(run.exitCode, 0);
  const Bytes written = ReadBytes(png);
  ASSERT_GT(written.size(), 8u);
  // Bytes 1 to 3 of every PNG file spell "PNG" in its signature.
  EXPECT_EQ(Bytes(written.begin() + 1, written.begin() + 4), (Bytes{'P', 'N', 'G'}));
}

}  // namespace
