// VideoCapture: the demo's frames and its music written out as a video, offline.
//
// Use: Begin once the sync track is loaded and before the timer starts, AddFrame after each
// frame is drawn (before it is presented), Finish after the loop. Frame n covers music time
// [n/fps, (n+1)/fps): the soundtrack starts at music sample 0 with frame 0.
// Two outputs: "NAME.mp4" is encoded by an ffmpeg process fed raw RGB frames on a pipe, the
// music coming from a temporary WAV; any other name, or NAME.mp4 without ffmpeg on PATH,
// becomes a directory of numbered PNG frames ("000000.png" ...) and "music.wav", grown frame
// by frame, with the ffmpeg line that joins them printed at the end.
// Progress goes to stderr. After an interrupt, Finish leaves what was written valid.
// Does not: draw, step the clock, or decide how many frames the demo has (the caller does).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/SoundFile.h"
#include "runtime/WavFile.h"

constexpr int32_t CaptureWidth = 800;
constexpr int32_t CaptureHeight = 600;

enum class TCaptureKind { PngDirectory, Mp4 };

// The full path of an executable found on PATH, or "" when there is none.
std::string FindProgramOnPath(const std::string& name);

// From now on SIGINT and SIGTERM only set a flag that CaptureInterrupted reads; a second one
// ends the process as usual.
void InstallCaptureInterruptHandler();
bool CaptureInterrupted();

class TVideoCapture {
 public:
  TVideoCapture() = default;
  ~TVideoCapture();
  TVideoCapture(const TVideoCapture&) = delete;
  TVideoCapture& operator=(const TVideoCapture&) = delete;

  // output: an absolute path. music may be empty (a silent soundtrack). False, with one
  // stderr line, when the outputs cannot be made. A range (firstFrame > 0 or endFrame below
  // totalFrames) writes only frames firstFrame to endFrame - 1, numbered as in the whole
  // capture, into a PNG directory that other ranges may share (nothing in it is removed);
  // the range holding frame 0 writes the whole capture's "music.wav".
  bool Begin(const std::string& output, int32_t fps, int64_t totalFrames,
             const TDecodedSound& music, int64_t firstFrame = 0, int64_t endFrame = -1);
  // Reads the current picture back and writes it as the next frame. False when writing failed.
  bool AddFrame();
  // Closes the outputs (an mp4 is finished by ffmpeg). interrupted: stopped before the end.
  // False when the result is not complete and valid.
  bool Finish(bool interrupted);

  TCaptureKind Kind() const { return kind_; }
  // Frame numbers: the next one AddFrame writes, and the end of what this capture writes.
  int64_t FramesDone() const { return framesDone_; }
  int64_t TotalFrames() const { return endFrame_; }
  const std::string& OutputPath() const { return outputPath_; }  // the file or directory

 private:
  bool WriteSoundtrackSpan(int64_t endFrame);
  bool StartEncoder();
  bool StopEncoder();
  void ShowProgress(bool last);

  TCaptureKind kind_ = TCaptureKind::PngDirectory;
  std::string outputPath_;
  std::string temporaryWav_;  // mp4: the music for ffmpeg, removed by Finish
  int32_t fps_ = 60;
  int64_t totalFrames_ = 0;  // of the whole capture
  int64_t firstFrame_ = 0;   // of this range
  int64_t endFrame_ = 0;
  int64_t framesDone_ = 0;
  const TDecodedSound* music_ = nullptr;
  TWavWriter soundtrack_;
  std::vector<uint8_t> pixels_;  // one frame, reused
  int encoderInput_ = -1;        // write end of ffmpeg's stdin
  int encoderPid_ = -1;
  double startSeconds_ = 0;     // steady clock at Begin
  double lastProgressSeconds_ = -1;
  bool progressOnTerminal_ = false;
  bool begun_ = false;
};
