#include <gtest/gtest.h>

#include "platform/LMIKeyboard.h"
#include "platform/Lumo2.h"

namespace {
// SDL scan codes are USB HID usage numbers.
constexpr int UsbA = 4, UsbZero = 39, UsbEscape = 41, UsbSpace = 44, UsbF1 = 58, UsbF12 = 69,
              UsbUp = 82, UsbReturn = 40, UsbMute = 127;

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { InitKeyboard(TGLWindow{}, false); }
  void TearDown() override { ReleaseKeyboard(); }
};
}  // namespace

TEST(KeyboardScanCodes, MapToPcScanCodes) {
  const struct {
    int usb;
    uint8_t pc;
  } cases[] = {{UsbEscape, 1},   {UsbA, 0x1E},  {UsbZero, 0x0B}, {UsbSpace, 0x39},
               {UsbReturn, 0x1C}, {UsbF1, 0x3B}, {UsbF12, 0x58},  {UsbUp, 0xC8},
               {UsbMute, 0}};
  for (const auto& c : cases) EXPECT_EQ(PcScanCode(c.usb), c.pc) << "USB usage " << c.usb;
}

TEST_F(KeyboardTest, AllKeysUpUntilTheFirstPoll) {
  RecordKeyEvent(UsbEscape, true);
  EXPECT_FALSE(KeyDown(1));
  PollKeyboard();
  EXPECT_TRUE(KeyDown(1));
  EXPECT_FALSE(KeyDown(0x1E));
}

TEST_F(KeyboardTest, PollCopiesTheStateTheEventsLeft) {
  RecordKeyEvent(UsbA, true);
  RecordKeyEvent(UsbUp, true);
  PollKeyboard();
  EXPECT_TRUE(KeyDown(0x1E));
  EXPECT_TRUE(KeyDown(0xC8));
  RecordKeyEvent(UsbA, false);
  EXPECT_TRUE(KeyDown(0x1E));  // unchanged until the next poll
  PollKeyboard();
  EXPECT_FALSE(KeyDown(0x1E));
  EXPECT_TRUE(KeyDown(0xC8));
  RecordKeyEvent(UsbMute, true);  // no PC scan code: ignored, nothing else disturbed
  PollKeyboard();
  EXPECT_FALSE(KeyDown(0));
}

TEST_F(KeyboardTest, ATapBetweenTwoPollsReadsAsDownOnce) {
  PollKeyboard();
  RecordKeyEvent(UsbEscape, true);
  RecordKeyEvent(UsbEscape, false);
  EXPECT_FALSE(KeyDown(1));  // nothing changes before the poll
  PollKeyboard();
  EXPECT_TRUE(KeyDown(1));
  PollKeyboard();
  EXPECT_FALSE(KeyDown(1));
  // Held across polls it stays down; released, it reads up at the next poll.
  RecordKeyEvent(UsbEscape, true);
  PollKeyboard();
  PollKeyboard();
  EXPECT_TRUE(KeyDown(1));
  RecordKeyEvent(UsbEscape, false);
  PollKeyboard();
  EXPECT_FALSE(KeyDown(1));
}

TEST(KeyboardWithoutSetUp, EveryKeyReadsUp) {
  RecordKeyEvent(UsbEscape, true);
  PollKeyboard();
  EXPECT_FALSE(KeyDown(1));
  RecordKeyEvent(UsbEscape, false);
}
