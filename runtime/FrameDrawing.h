// FrameDrawing: one frame's picture, drawn or only issued.
//
// DrawFrame clears, draws the scene of the current sync part and the overlay pass (the
// frames-per-second counter, and with --dev the time and part). DrawFrameUnseen issues the
// same GL calls with the scissor box shut, so nothing is rasterised: what seeks replay.
// Does not: advance any state, or present the frame.
#pragma once

// What the overlay pass shows besides the scene's own overlays.
struct TFrameOverlay {
  bool showFps = false;   // "N FPS": averageFps rounded half-to-even
  float averageFps = 0;
  bool showTime = false;  // the time and part in the top-left corner
  bool paused = false;    // "  paused" after them
};

void DrawFrame(const TFrameOverlay& overlay);
void DrawFrameUnseen(const TFrameOverlay& overlay);
