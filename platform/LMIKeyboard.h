// LMIKeyboard: is this key down? Answers from a 256-byte table indexed by PC scan code
// (1 is Escape), bit 7 meaning down, copied once per frame by PollKeyboard.
//
// The key state is built from SDL key events that the window module's event pump hands
// over (RecordKeyEvent), never from SDL's own state table, so events pushed by tests count.
// All keys read as up until the first poll. A key that went down and up again between two
// polls reads as down for one poll, so a quick tap is never lost.
// Does not: read text input, repeat keys, or know about focus.
#pragma once

#include <cstdint>

struct TGLWindow;  // the window module's record; the keyboard needs nothing of it

class TLMIKeyboardDevice {
 public:
  int32_t LastResult = 0;  // 0, or -1 when set-up failed (all keys then read as up)
  uint8_t Keys[256] = {};  // state by scan code as last polled; bit 7 set means down

  // Exclusive access has no meaning here; kept for the call's shape.
  void Open(const TGLWindow& window, bool exclusive);
  void Poll();
  void Close();
};

void InitKeyboard(const TGLWindow& window, bool exclusive);
void PollKeyboard();
bool KeyDown(uint8_t scanCode);
void ReleaseKeyboard();

// The event pump's side: a key went down or up. sdlScancode is an SDL_Scancode value;
// keys without a PC scan code are ignored.
void RecordKeyEvent(int sdlScancode, bool down);

// Queues a key event as if the window system had sent it (tests, and the demo's
// --test-hold-escape aid); the next SwapAndPump hands it over like any other.
// pcScanCode as KeyDown takes it (1 is Escape); codes without a key are ignored.
void PushKeyEvent(uint8_t pcScanCode, bool down);

// The PC scan code (DirectInput numbering; extended keys have bit 7 set, e.g. 0xC8 for
// the up arrow) of an SDL_Scancode value, or 0 when the key has none.
uint8_t PcScanCode(int sdlScancode);
