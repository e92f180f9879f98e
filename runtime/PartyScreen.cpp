/*
 * Helpers for the party-screen options: parsing a clock time, deciding on message boxes, listing
 * or choosing the audio device, checking the display index, waiting on a black window until a
 * wall-clock time, and opening the log. Each returns a bool or an exit code (0 fine, 1 failure, 2
 * bad choice) for the command-line handling to act on.
 */
#include "runtime/PartyScreen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/LMIKeyboard.h"
#include "platform/Log.h"
#include "platform/SoundOutput.h"
#include "platform/WallClock.h"

namespace {
constexpr uint8_t Escape = 1;  // the keyboard module's scan code

// With an empty list, one line says so, so a "the devices are:" heading is never left bare.
void NameEach(const char* what, const std::vector<std::string>& names) {
  if (names.empty()) std::fprintf(stderr, "kivera6-invitro: the system names no %s\n", what);
  for (const std::string& name : names) std::fprintf(stderr, "  %s\n", name.c_str());
}

// Exactly two ASCII digits; value is set even when above high: "24" with high 23 gives 24 and
// false.
bool TwoDigits(const char* text, int high, int& value) {
  if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  value = (text[0] - '0') * 10 + (text[1] - '0');
  return value <= high;
}
}  // namespace

bool ParseClockTime(const char* text, TClockTime& time) {
  const std::string whole = text;
  // Only "HH:MM" and "HH:MM:SS" lengths pass; "7:30" fails, "07:30" gives 7, 30, 0.
  if (whole.size() != 5 && whole.size() != 8) return false;
  if (whole[2] != ':' || (whole.size() == 8 && whole[5] != ':')) return false;
  // Reset first so Second is 0 in the HH:MM form.
  time = TClockTime{};
  return TwoDigits(text, 23, time.Hour) && TwoDigits(text + 3, 59, time.Minute) &&
         (whole.size() == 5 || TwoDigits(text + 6, 59, time.Second));
}

bool MessageBoxesWanted(bool noDialogs, bool offline, bool loop) {
  return !noDialogs && !offline && !loop;
}

int ListAudioDevices() {
  for (const std::string& name : SoundOutputDevices()) std::printf("%s\n", name.c_str());
  return 0;
}

int ChooseAudioDevice(const std::string& name) {
  const std::vector<std::string> names = SoundOutputDevices();
  // Exact, case-sensitive match against the names the driver offers.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    std::fprintf(stderr, "kivera6-invitro: no audio device \"%s\"; the devices are:\n", name.c_str());
    NameEach("audio device", names);
    return 2;
  }
  SetSoundOutputDevice(name);
  return 0;
}

int CheckDisplayChoice() {
  const std::vector<std::string> names = DisplayNames();
  // Two monitors accept indices 0 and 1.
  if (CurrentWindowOptions().Display < int32_t(names.size())) return 0;
  std::fprintf(stderr, "kivera6-invitro: no display %d; the displays are:\n", int(CurrentWindowOptions().Display));
  NameEach("display", names);
  return 2;
}

bool WaitForClockTime(const TClockTime& time, const TGLWindow& window) {
  using Clock = std::chrono::steady_clock;
  const double seconds = SecondsUntilLocalTime(time.Hour, time.Minute, time.Second);
  const auto start = Clock::now();
  // The deadline is fixed on the steady clock once, so wall-clock changes during the wait do not
  // move it.
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(seconds));
  std::fprintf(stderr, "kivera6-invitro: waiting until %02d:%02d:%02d (%.0f s from now)\n",
               time.Hour, time.Minute, time.Second, seconds);
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return true;
    // Each pass shows a black frame and pumps window events; a close request ends the wait with
    // false.
    ClearFrame();
    if (SwapAndPump(window)) return false;
    PollKeyboard();
    if (KeyDown(Escape)) return false;
    // Short sleeps keep the start within a few milliseconds of the minute, also where the
    // driver does not wait for the display.
    std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(5)));
  }
}

int StartPartyLog(const std::string& path) {
  std::string error;
  if (StartLog(path, error)) return 0;
  std::fprintf(stderr, "kivera6-invitro: --log %s: %s\n", path.c_str(), error.c_str());
  return 1;
}
