// Final: the closing picture as eighteen faint additive copies, fanned out during part 6
// and closing onto one unrotated, brightened stack at the start of part 7.
//
// Overlay coordinates: 800x600, origin bottom-left; angles in degrees; t = DemoTime.
// Does not: keep state between frames, read FrameDelta, or look at the part number.
#pragma once

// Seconds until part 7 starts, negated and never above 0: t - part7Start, clamped to 0.
inline float FinalTimeToGo(float t, float part7Start) {
  const float d = t - part7Start;
  return d > 0 ? 0 : d;
}

void LoadFinal();  // after the Glowball, before the Metafield
void DrawFinal();  // one frame, while the current part is 6 or 7
