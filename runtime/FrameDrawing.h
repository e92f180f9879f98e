// FrameDrawing: one frame's picture, drawn or only issued.
//
// DrawFrame clears, draws the scene of the current sync part and the overlay pass (the
// frames-per-second counter, and with --dev the time and part). DrawFrameUnseen issues the
// same GL calls with the scissor box shut, so nothing is rasterised: what seeks replay.
// Does not: advance any state, or present the frame.
#pragma once

#include <cstdint>

// What the overlay pass shows besides the scene's own overlays.
struct TFrameOverlay {
  bool showFps = false;   // "N FPS": averageFps rounded half-to-even
  float averageFps = 0;
  bool showTime = false;  // the time and part in the top-left corner
  bool paused = false;    // "  paused" after them
  uint32_t textFont = 0;  // the font of start-up (the counter's)
  uint32_t timeFont = 0;  // the time's: large enough to read from across a room
};

void DrawFrame(const TFrameOverlay& overlay);
void DrawFrameUnseen(const TFrameOverlay& overlay);
