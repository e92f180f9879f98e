// CapturePlan: what the offline modes check and set up before the first frame is drawn.
//
// Everything that can be known before rendering is found out here, each with one line on
// stderr: a screenshot that cannot be written, a screenshot time after the demo's end, a
// capture that cannot be made (its frame count, range and soundtrack are worked out here).
// Does not: draw or write frames (FrameCapture, VideoCapture).
#pragma once

#include "platform/SoundFile.h"
#include "runtime/CommandLine.h"
#include "runtime/VideoCapture.h"

// 0 when every screenshot can be written where it is asked for, else 1 after naming the
// first that cannot.
int CheckScreenshotOutputs(const TDemoOptions& options);
// 0 when the loaded track lets the loop reach the latest screenshot's time, else 1 after
// saying where the demo ends.
int CheckScreenshotTimes(const TDemoOptions& options);
// 0 when the demo has a frame at time (a --start), else 1 after saying where it ends.
int CheckFrameExists(float time);
// Sets up the capture once the sync track is loaded; false (after one stderr line) when
// it cannot be made. music: the soundtrack's stream (null: silent), the caller closes it.
bool BeginCapture(const TDemoOptions& options, TSoundStream*& music, TVideoCapture& capture);
