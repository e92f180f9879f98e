/*
 * Checks the runtime's sample table and playback, and the streaming soundtrack decoder against the
 * whole-file decode. The fixture opens the sound output before each test and closes it after,
 * zeroing the shared SampleCount both times so slot numbers start at 0. If no output can be
 * opened, the test is skipped. One test runs without the fixture and expects loading and playing
 * to fail when no output is open. Tone files are written into a temporary directory for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/SoundFile.h"
#include "platform/SoundOutput.h"
#include "runtime/LumoBASS.h"
#include "tests/TestSupport.h"
#include "tests/ToneFixture.h"

namespace {
class MusicTest : public ::testing::Test {
 protected:
  // SampleCount is zeroed before InitSound, so a table left by an earlier test cannot shift the
  // slot numbers expected here.
  void SetUp() override {
    SampleCount = 0;
    if (!InitSound(nullptr)) GTEST_SKIP() << "no audio output (test.sh uses SDL's dummy driver)";
  }
  // Closing the output and zeroing the count lets the next test, fixture or not, start from an
  // empty table.
  void TearDown() override {
    CloseSoundOutput();
    SampleCount = 0;
  }
  TTempDir dir;
};
}  // namespace

// A failed load returns -1 and leaves SampleCount alone, so the next good load still gets slot 0;
// loading the same file again takes a new slot, 1.
TEST_F(MusicTest, FailedLoadLeavesItsSlotForTheNextLoad) {
  WriteToneWav(dir / "tone.wav", 0.2);
  EXPECT_EQ(LoadSample(dir / "missing.mp3"), -1);
  EXPECT_EQ(SampleCount, 0);
  EXPECT_EQ(LoadSample(dir / "tone.wav"), 0);
  EXPECT_EQ(LoadSample(dir / "tone.wav"), 1);
  EXPECT_EQ(SampleCount, 2);
}

TEST_F(MusicTest, PlaysAnMp3AndIgnoresSlotsWithoutASample) {
  ASSERT_TRUE(WriteToneMp3(dir / "music.mp3", 1.0));
  const int32_t sample = LoadSample(dir / "music.mp3");
  ASSERT_EQ(sample, 0);
  // A negative slot, an unused slot (5) and one past the end (MaxSamples) each return -1 and start
  // nothing.
  EXPECT_EQ(PlaySample(-1, 100, 0), -1);
  EXPECT_EQ(PlaySample(5, 100, 0), -1);
  EXPECT_EQ(PlaySample(MaxSamples, 100, 0), -1);
  EXPECT_FALSE(SoundPlaying());
  // The wait below is capped at ten seconds, so playback that never ends fails the test instead of
  // hanging it.
  EXPECT_GE(PlaySample(sample, 100, 0), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(SoundPlaying());
  // One second of music, played once and not looped: it ends, after about a second.
  while (SoundPlaying() && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double played =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_FALSE(SoundPlaying());
  // More than 0.9 s shows the one-second clip played through rather than stopping at once.
  EXPECT_GT(played, 0.9);
}

TEST_F(MusicTest, TableHoldsAtMost128Samples) {
  WriteToneWav(dir / "tone.wav", 0.01);
  // Slots are handed out in order, 0 to MaxSamples - 1; the load after the last one returns -1 and
  // the count stays at MaxSamples.
  for (int i = 0; i < MaxSamples; ++i) ASSERT_EQ(LoadSample(dir / "tone.wav"), i);
  EXPECT_EQ(LoadSample(dir / "tone.wav"), -1);
  EXPECT_EQ(SampleCount, MaxSamples);
}

TEST(MusicWithoutOutput, LoadsNothingAndPlaysNothing) {
  // With the output closed and the count zeroed by hand, both a load and a play of slot 0 return
  // -1.
  CloseSoundOutput();
  SampleCount = 0;
  TTempDir dir;
  WriteToneWav(dir / "tone.wav", 0.1);
  EXPECT_EQ(LoadSample(dir / "tone.wav"), -1);
  EXPECT_EQ(PlaySample(0, 100, 0), -1);
}

// The capture's soundtrack decoder: a piece at a time, the same samples as the mixer's
// whole-file decode, and from any frame after a seek.
TEST(SoundStream, PiecesMatchTheWholeDecodeAndSeekingLandsOnTheFrame) {
  TTempDir dir;
  ASSERT_TRUE(WriteToneMp3(dir / "tone.mp3", 2.0));
  TDecodedSound whole;
  ASSERT_TRUE(DecodeSoundFile(dir / "tone.mp3", 44100, whole));
  TSoundStream* stream = OpenSoundStream(dir / "tone.mp3", 44100);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(SoundStreamFrames(stream), whole.Frames());
  // ReadSoundStream returns frames of two 16-bit values each, so got * 2 values are appended per
  // call until it returns 0 or less.
  std::vector<int16_t> pieces, piece(1000 * 2);
  for (int64_t got; (got = ReadSoundStream(stream, piece.data(), 1000)) > 0;)
    pieces.insert(pieces.end(), piece.begin(), piece.begin() + got * 2);
  EXPECT_EQ(pieces, whole.Samples);
  // Seeks to frames 0, 1, the one-second mark at 44100 Hz and ten before the end; each read of ten
  // frames must equal the 20 values of the whole decode starting at frame * 2.
  for (const int64_t frame : {int64_t(0), int64_t(1), int64_t(44100), whole.Frames() - 10}) {
    ASSERT_TRUE(SeekSoundStream(stream, frame)) << frame;
    const int64_t got = ReadSoundStream(stream, piece.data(), 10);
    ASSERT_EQ(got, 10) << frame;
    EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 20, whole.Samples.begin() + frame * 2))
        << frame;
  }
  CloseSoundStream(stream);
  // A missing file and a directory both yield nullptr.
  EXPECT_EQ(OpenSoundStream(dir / "missing.mp3", 44100), nullptr);
  EXPECT_EQ(OpenSoundStream(dir.Path(), 44100), nullptr);  // a directory
}
