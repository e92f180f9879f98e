// Each format's writer against its own reader: what the generator, the capture and the
// tests write is what the demo reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "engine/BMP.h"
#include "engine/JPEG.h"
#include "engine/TGA.h"
#include "model3ds/File3DS.h"
#include "model3ds/Writer3DS.h"
#include "runtime/Wav.h"

namespace {
// Pixels chosen so that rows hold runs of every length the TGA packets care about: single
// pixels, runs of exactly 128 and 129, and runs that continue into the next row.
TImage RunsImage(int channels) {
  TImage image;
  image.Width = 300;
  image.Height = 5;
  image.Channels = channels;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      // Run lengths by row: row 0 has 128 equal pixels (x 0 to 127), row 1 has 129 (x 10 to 138),
      // and rows 3 and 4 are each 300 equal pixels, more than one packet can hold.
      const bool run = (y == 0 && x < 128) || (y == 1 && x >= 10 && x < 139) || y == 3 || y == 4;
      // Run pixels take 40 + y in every row, so row 1's run is 41. Other pixels step by 7 per
      // column, so neighbours in a row always differ.
      const uint8_t base = run ? uint8_t(40 + y) : uint8_t((x * 7 + y * 13) & 0xFF);
      image.Pixels.push_back(base);
      image.Pixels.push_back(uint8_t(base ^ 0x5A));
      image.Pixels.push_back(uint8_t(255 - base));
      // Run pixels get alpha 255, so they stay equal in all four channels. Other pixels alternate
      // between 0 and 200 + y.
      if (channels == 4) image.Pixels.push_back(run ? uint8_t(255) : uint8_t(x & 1 ? 0 : 200 + y));
    }
  return image;
}

// Every pixel different from its neighbours and from the same place in other rows.
TImage PatternImage(int width, int height, int channels) {
  TImage image{width, height, channels, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Bytes are x, y and 0x80 + y*16 + x, truncated to 8 bits. For example, x 2 and y 1 give 2,
      // 1, 0x92.
      image.Pixels.insert(image.Pixels.end(), {uint8_t(x), uint8_t(y), uint8_t(0x80 + y * 16 + x)});
      // Alpha changes with the column. The BMP test drops it, because that writer keeps only three
      // channels.
      if (channels == 4) image.Pixels.push_back(uint8_t(200 - x));
    }
  return image;
}

// The reader's buffer is bottom row first; the image is top row first.
void ExpectSamePixels(const TImage& image, const TPicture& picture) {
  ASSERT_EQ(picture.Width, image.Width);
  ASSERT_EQ(picture.Height, image.Height);
  ASSERT_EQ(picture.Channels, image.Channels);
  // One row's bytes: a 5 wide, 4-channel image gives 20.
  const size_t row = size_t(image.Width) * size_t(image.Channels);
  // Image row y is compared with buffer row Height-1-y. With height 3, image row 0 matches buffer
  // row 2.
  for (int y = 0; y < image.Height; ++y)
    ASSERT_EQ(0, std::memcmp(&picture.Pixels[size_t(image.Height - 1 - y) * row], &image.Pixels[size_t(y) * row], row))
        << "row " << y;
}

TDecodedSound Sound(int32_t rate, int32_t channels, std::vector<int16_t> samples) {
  TDecodedSound sound;
  sound.Rate = rate;
  sound.Channels = channels;
  sound.Samples = std::move(samples);
  return sound;
}
}  // namespace

// Widths 1 to 5 give 3, 6, 9, 12 and 15 row bytes, which need 1, 2, 3, 0 and 1 padding bytes.
TEST(DataWriters, BmpRowsOfEveryPaddingComeBackAsWritten) {
  for (int width : {1, 2, 3, 4, 5})
    for (int channels : {3, 4}) {
      SCOPED_TRACE(testing::Message() << width << " wide, " << channels << " channels");
      const TImage image = PatternImage(width, 3, channels);
      // Expected size is a 54-byte header plus padded rows. At width 5 that is 15 bytes padded to
      // 16, times 3 rows, so 54 + 48 = 102.
      const std::vector<uint8_t> file = EncodeBMP(image);
      // Rows are padded to 4 bytes; the alpha of a 4-channel image is not written.
      EXPECT_EQ(file.size(), 54 + size_t((width * 3 + 3) / 4 * 4) * 3);
      TPicture picture;
      TPictureMessage message;
      ASSERT_TRUE(DecodeBMP(file.data(), file.size(), "rows.bmp", false, picture, message))
          << message.Text;
      // Same RGB values as the encoded image, because PatternImage's colour bytes do not depend on
      // the channel count.
      TImage withoutAlpha = PatternImage(width, 3, 3);
      ExpectSamePixels(withoutAlpha, picture);
    }
}

TEST(DataWriters, PictureWritersRefuseImagesWithoutWholePixels) {
  const TImage valid = PatternImage(4, 2, 3);
  // Each copy breaks exactly one rule, so a throw points to that rule alone.
  TImage empty = valid, shortPixels = valid, twoChannels = valid, tooWide = valid;
  empty.Width = 0;
  empty.Pixels.clear();
  // Drops one byte: 4 * 2 * 3 - 1 = 23 bytes, which is not a whole number of 3-byte pixels.
  shortPixels.Pixels.pop_back();
  twoChannels.Channels = 2;
  // 65536 is one more than a 16-bit field holds, while the pixel buffer stays unchanged.
  tooWide.Width = 65536;
  const struct {
    const char* what;
    // A reference to the local images above, which live until the end of the test.
    const TImage& image;
  } cases[] = {{"empty", empty}, {"short pixels", shortPixels}, {"two channels", twoChannels},
               {"too wide", tooWide}};
  // The unchanged image must encode first, so each throw below comes from the one broken field.
  ASSERT_NO_THROW(EncodeBMP(valid));
  ASSERT_NO_THROW(EncodeTGA(valid, true));
  ASSERT_NO_THROW(EncodeJPG(valid, 90));
  for (const auto& c : cases) {
    EXPECT_THROW(EncodeBMP(c.image), std::invalid_argument) << c.what;
    EXPECT_THROW(EncodeTGA(c.image, true), std::invalid_argument) << c.what;
    EXPECT_THROW(EncodeJPG(c.image, 90), std::invalid_argument) << c.what;
  }
}

TEST(DataWriters, TgaRawAndRunLengthDecodeToTheSamePixels) {
  for (int channels : {3, 4})
    for (bool runLength : {false, true}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, run length " << runLength);
      const TImage image = RunsImage(channels);
      const std::vector<uint8_t> file = EncodeTGA(image, runLength);
      // Byte 2 of a TGA header is the image type: 2 for uncompressed truecolour, 10 for run-length
      // truecolour.
      EXPECT_EQ(file[2], runLength ? 10 : 2);
      if (runLength) {
        // Compressed output must beat the 18-byte header plus raw pixels, which is 4500 bytes for
        // 3 channels.
        EXPECT_LT(file.size(), 18 + image.Pixels.size());
      }
      TPicture picture;
      TPictureMessage message;
      ASSERT_TRUE(DecodeTGA(file.data(), file.size(), "runs.tga", false, picture, message)) << message.Text;
      ExpectSamePixels(image, picture);
    }
}

TEST(DataWriters, JpegComesBackTheRightWayUpAndCloseInColour) {
  TImage image;
  image.Width = 64;
  image.Height = 32;
  image.Channels = 3;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      // The top 16 rows are (230, 120, 20) and the bottom 16 are (20, 120, 230). Uniform bands
      // keep JPEG error small, hence a tolerance of 6.
      const bool top = y < 16;
      image.Pixels.insert(image.Pixels.end(), {uint8_t(top ? 230 : 20), uint8_t(120), uint8_t(top ? 20 : 230)});
    }
  const std::vector<uint8_t> file = EncodeJPG(image, 90);
  TPicture picture;
  TPictureMessage message;
  ASSERT_TRUE(DecodeJPG(file.data(), file.size(), "bands.jpg", false, picture, message)) << message.Text;
  ASSERT_EQ(picture.Width, 64);
  ASSERT_EQ(picture.Height, 32);
  // The decoded buffer has 4 bytes per pixel and starts at the bottom row, so buffer row 2 lies in
  // the bottom band and row 29 in the top band. Column 32 keeps both samples away from the edges.
  const uint8_t* bottom = &picture.Pixels[(size_t(2) * 64 + 32) * 4];       // row 2 from the bottom
  const uint8_t* top = &picture.Pixels[(size_t(29) * 64 + 32) * 4];         // row 2 from the top
  EXPECT_NEAR(top[0], 230, 6);
  EXPECT_NEAR(top[2], 20, 6);
  EXPECT_NEAR(bottom[0], 20, 6);
  EXPECT_NEAR(bottom[2], 230, 6);
  EXPECT_NEAR(bottom[1], 120, 6);
}

TEST(DataWriters, ModelMeshesComeBackInOrderWithEveryValue) {
  TMeshOut3DS first;
  first.Name = "First";
  first.Points = {{0, 0, 0}, {1.5f, 0, 0}, {0, 2.25f, -3}};
  first.TexVerts = {{0, 0}, {1, 0}, {0.5f, 1}};
  first.Faces = {{0, 1, 2}};
  TMeshOut3DS second;
  second.Name = "Second";
  second.Points = {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1}};
  second.TexVerts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  second.Faces = {{0, 1, 2}, {0, 2, 3}};
  // One smoothing value per face. The first mesh sets none.
  second.Smoothing = {1, 2};

  // The encoded bytes go straight to the 3DS reader under a file name, with no disk file.
  TFile3DS file(Encode3DS({first, second}), "written.3ds");
  ASSERT_EQ(file.Objects->MeshCount(), 2);
  const TMeshOut3DS* written[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    const TMesh3DS& mesh = *file.Objects->GetMesh(i);
    const TMeshOut3DS& expected = *written[i];
    EXPECT_EQ(mesh.Name, expected.Name);
    ASSERT_EQ(mesh.NumPoints, expected.Points.size());
    ASSERT_EQ(mesh.NumTexVerts, expected.TexVerts.size());
    ASSERT_EQ(mesh.NumFaces, expected.Faces.size());
    for (size_t p = 0; p < expected.Points.size(); ++p) {
      EXPECT_EQ(mesh.Points[p].X, expected.Points[p][0]);
      EXPECT_EQ(mesh.Points[p].Y, expected.Points[p][1]);
      EXPECT_EQ(mesh.Points[p].Z, expected.Points[p][2]);
      // Texture coordinates are indexed by point, which works because both meshes have as many as
      // points.
      EXPECT_EQ(mesh.TexVerts[p].U, expected.TexVerts[p][0]);
      EXPECT_EQ(mesh.TexVerts[p].V, expected.TexVerts[p][1]);
    }
    for (size_t f = 0; f < expected.Faces.size(); ++f) {
      EXPECT_EQ(mesh.FaceList[f].V1, expected.Faces[f][0]);
      EXPECT_EQ(mesh.FaceList[f].V2, expected.Faces[f][1]);
      EXPECT_EQ(mesh.FaceList[f].V3, expected.Faces[f][2]);
      // The reader sees flags 7 on every face the writer produced.
      EXPECT_EQ(mesh.FaceList[f].Flags, 7);
    }
    // One smoothing group per face, even for the mesh that gave none.
    EXPECT_EQ(mesh.SmoothGroups.size(), expected.Faces.size());
    // Elements 0, 4 and 8 are the diagonal of the rotation part, so each mesh is written
    // unrotated.
    EXPECT_EQ(mesh.LocalMatrix[0], 1.0f);
    EXPECT_EQ(mesh.LocalMatrix[4], 1.0f);
    EXPECT_EQ(mesh.LocalMatrix[8], 1.0f);
  }
  EXPECT_EQ(file.Objects->GetMesh(1)->SmoothGroups[1], 2u);
}

TEST(DataWriters, ModelWriterRefusesWhatTheFormatCannotHold) {
  TMeshOut3DS valid;
  valid.Name = "Ok";
  valid.Points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  valid.TexVerts = {{0, 0}, {1, 0}, {0, 1}};
  valid.Faces = {{0, 1, 2}};
  ASSERT_NO_THROW(Encode3DS({valid}));

  TMeshOut3DS badIndex = valid, longName = valid, missingTexVert = valid, tooMany = valid;
  badIndex.Faces = {{0, 1, 3}};
  // Eleven characters, where "Ok" is accepted.
  longName.Name = "ElevenChars";
  missingTexVert.TexVerts.pop_back();
  // 65536 points and texture coordinates overflow the 3DS 16-bit counts, while the face still
  // indexes valid points.
  tooMany.Points.assign(65536, {0, 0, 0});
  tooMany.TexVerts.assign(65536, {0, 0});
  for (const TMeshOut3DS* mesh : {&badIndex, &longName, &missingTexVert, &tooMany})
    EXPECT_THROW(Encode3DS({*mesh}), std::invalid_argument) << mesh->Name;
}

TEST(DataWriters, WavComesBackSampleForSample) {
  for (int32_t channels : {1, 2, 8}) {
    SCOPED_TRACE(channels);
    std::vector<int16_t> samples;
    // Three frames for each channel count. The int16_t cast wraps larger products, which spreads
    // the values over the whole range.
    for (int i = 0; i < 3 * channels; ++i) samples.push_back(int16_t(i * 7919 - 12000));
    // The two extreme 16-bit values, so sign and range survive the round trip.
    samples.front() = -32768;
    samples.back() = 32767;
    const std::vector<uint8_t> file = EncodeWav(Sound(22050, channels, samples));
    // Two bytes per 16-bit sample after the fixed header.
    ASSERT_EQ(file.size(), WavHeaderBytes + samples.size() * 2);
    TDecodedSound sound;
    ASSERT_TRUE(DecodeWav(file.data(), file.size(), sound));
    EXPECT_EQ(sound.Rate, 22050);
    EXPECT_EQ(sound.Channels, channels);
    EXPECT_EQ(sound.Frames(), 3);
    EXPECT_EQ(sound.Samples, samples);
  }
  TDecodedSound silence;
  // No samples is still a valid file, read back as zero frames.
  const std::vector<uint8_t> empty = EncodeWav(Sound(44100, 2, {}));
  ASSERT_TRUE(DecodeWav(empty.data(), empty.size(), silence));
  EXPECT_EQ(silence.Frames(), 0);
}

// Each fault is one field of a written file changed, or the file cut or lengthened.
TEST(DataWriters, WavReaderRefusesAnythingButSizesThatAgreeOn16BitPcm) {
  // Six samples in stereo are three frames. The offsets below follow the canonical 44-byte WAV
  // header layout.
  const std::vector<uint8_t> valid = EncodeWav(Sound(44100, 2, {1, 2, 3, 4, 5, 6}));
  // Copies the valid file and overwrites bytes from the given offset on.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> file = valid;
    std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
    return file;
  };
  std::vector<uint8_t> cut = valid, longer = valid;
  cut.pop_back();
  // With one data byte removed and the RIFF size lowered by one, only the data chunk's size still
  // disagrees.
  cut[4] -= 1;  // the RIFF size agrees, the data size does not
  longer.insert(longer.end(), {0, 0});
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"not RIFF", with(0, {'R', 'I', 'F', 'X'})},
      {"not WAVE", with(8, {'A', 'V', 'I', ' '})},
      {"RIFF size off by one", with(4, {uint8_t(valid[4] + 1)})},
      {"data chunk elsewhere", with(36, {'L', 'I', 'S', 'T'})},
      {"cut short", cut},
      {"bytes after the data", longer},
      {"not PCM", with(20, {3, 0})},
      {"8 bits", with(34, {8, 0})},
      {"no channels", with(22, {0, 0})},
      {"block size of mono", with(32, {2, 0})},
      {"rate 0", with(24, {0, 0, 0, 0})},
      {"header only half there", std::vector<uint8_t>(valid.begin(), valid.begin() + 40)},
  };
  // The same sound is reused after a successful decode. Each failing case must leave Samples
  // empty, so a failed decode cannot keep an earlier result.
  TDecodedSound sound;
  ASSERT_TRUE(DecodeWav(valid.data(), valid.size(), sound));
  for (const auto& c : cases) {
    EXPECT_FALSE(DecodeWav(c.file.data(), c.file.size(), sound)) << c.what;
    EXPECT_TRUE(sound.Samples.empty()) << c.what;
  }
}

TEST(DataWriters, WavWriterRefusesWhatTheHeaderCannotSay) {
  ASSERT_NO_THROW(EncodeWav(Sound(44100, 2, {1, 2})));
  // Rejected cases: rate 0, zero channels, 9 channels (the wave test goes up to 8), and 3 samples
  // that do not fill whole stereo frames.
  const TDecodedSound cases[] = {Sound(0, 2, {1, 2}), Sound(44100, 0, {}), Sound(44100, 9, {}),
                                 Sound(44100, 2, {1, 2, 3})};
  for (const TDecodedSound& sound : cases)
    EXPECT_THROW(EncodeWav(sound), std::invalid_argument)
        << sound.Rate << " Hz, " << sound.Channels << " channels, " << sound.Samples.size();
}
