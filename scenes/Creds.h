// Creds: the opening. Part 0 shows the credits picture with the greetings picture
// scrolling in from the right as a fan of faint additive copies; part 1 shows one still
// full-screen picture.
//
// Overlay coordinates: 800x600, origin bottom-left; angles in degrees; t = DemoTime.
// Does not: read FrameDelta (the scroll depends only on the absolute time).
#pragma once

// Left edge of the greetings picture at time t: starts at the right screen edge and moves
// left 150 units per second.
inline float GreetsLeftEdge(float t) { return 800 - 150 * t; }

void LoadCredits();  // after the Centrifuge, before the Glowball; leaves clamping on
void DrawCredits();  // one frame, while the current part is 0 or 1
