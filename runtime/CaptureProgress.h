// CaptureProgress: what a capture says on stderr while it runs — the estimate of the whole
// time after its first frames, and the progress bar.
// Does not: decide when to say it (VideoCapture does).
#pragma once

#include <cstdint>
#include <string>

// Seconds of a steady clock (never set back), for the capture's timing.
double SteadySeconds();
// "m:ss", or "h:mm:ss" from an hour on.
std::string MinutesSeconds(double seconds);
// "about M:SS in all for N frames": the whole time from the rate of the frames after the
// first (it also carries the driver's start and a range's seek). belowBar: a bar redrawn in
// place is on the line, so the estimate starts a new one.
void PrintCaptureEstimate(double startSeconds, double firstFrameSeconds, double now, int64_t done,
                          int64_t total, bool belowBar);
// "[####----] done/total frames  R fps  M:SS left"; on a terminal redrawn in place.
void PrintCaptureBar(double elapsed, int64_t done, int64_t total, bool onTerminal, bool last);
