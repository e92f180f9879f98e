// VideoCapture: the demo's frames and its music written out as a video, offline.
//
// Use: Begin once the sync track is loaded and before the timer starts, AddFrame after each
// frame is drawn (before it is presented), Finish after the loop. Frame n covers music time
// [n/fps, (n+1)/fps): the soundtrack starts at music sample 0 with frame 0.
// Two outputs: "NAME.mp4" is encoded by an ffmpeg process fed raw RGB frames on a pipe, the
// music coming from a temporary WAV beside it that grows a few seconds ahead of the frames;
// any other name, or NAME.mp4 without ffmpeg on PATH, becomes a new or empty directory of
// numbered PNG frames ("000000.png" ...) and "music.wav", grown frame by frame, with the
// ffmpeg line that joins them printed at the end. The directory also records the capture's
// settings ("capture.txt": size, fps, frames, loop, seed, data), which every range of frames
// written into it later must share.
// Progress goes to stderr: before the first frame the frames and the picture size, after the
// first few frames an estimate of the whole time, then a progress bar. After an interrupt,
// Finish leaves what was written valid. Every file is written under a temporary name and
// renamed into place when complete; a failed capture says so and leaves no broken video
// behind. CaptureOutput holds the checks of where it writes, CaptureProgress what it says.
// Does not: draw, step the clock, or decide how many frames the demo has (the caller does).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Process.h"
#include "platform/SoundFile.h"
#include "runtime/CaptureOutput.h"
#include "runtime/WavFile.h"


enum class TCaptureKind { PngDirectory, Mp4 };

// x264's presets, fastest first. An MP4 capture uses DefaultEncoderPreset: on a two-core
// machine the software renderer and the encoder share the cores, and the faster presets
// keep a capture close to the cost of drawing alone (bench/CaptureCost.cpp), for a bigger
// file at the same quality setting.
constexpr const char* EncoderPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                          "medium",    "slow",      "slower",   "veryslow"};
constexpr const char* DefaultEncoderPreset = "ultrafast";
bool IsEncoderPreset(const std::string& name);

// The longest --duration: six hours, whose soundtrack (176400 bytes a second) a WAV of at
// most 4 GiB still holds.
constexpr double MaxCaptureSeconds = 21600;


class TVideoCapture {
 public:
  TVideoCapture() = default;
  ~TVideoCapture();
  TVideoCapture(const TVideoCapture&) = delete;
  TVideoCapture& operator=(const TVideoCapture&) = delete;

  // output: an absolute path. music: 16-bit stereo at CaptureSoundRate, read from its
  // current position; nullptr for a silent soundtrack. False, with one stderr line, when the
  // outputs cannot be made. A range (firstFrame > 0 or endFrame below totalFrames) writes
  // only frames firstFrame to endFrame - 1, numbered as in the whole capture, into a PNG
  // directory that the other ranges may share; the range holding frame 0 writes the whole
  // capture's "music.wav". loopFrames > 0: the demo starts again every loopFrames frames
  // (--loop), and the music with it.
  bool Begin(const std::string& output, int32_t fps, int64_t totalFrames, TSoundStream* music,
             int64_t firstFrame = 0, int64_t endFrame = -1, int64_t loopFrames = 0);
  // The x264 preset of an MP4 capture (one of EncoderPresets); before Begin.
  void SetEncoderPreset(const std::string& preset) { preset_ = preset; }
  // Reads the current picture back and hands it to the writer thread, which writes it as
  // the next frame while the caller draws on. False when writing failed.
  bool AddFrame();
  // Closes the outputs (an mp4 is finished by ffmpeg). interrupted: stopped before the end.
  // False when the result is not complete and valid.
  bool Finish(bool interrupted);

  TCaptureKind Kind() const { return kind_; }
  // Frame numbers: the next one AddFrame writes, and the end of what this capture writes.
  int64_t FramesDone() const { return framesDone_; }
  int64_t TotalFrames() const { return endFrame_; }
  const std::string& OutputPath() const { return outputPath_; }  // the file or directory
  // After Begin failed: true when the output was refused (exit code 2: a directory holding
  // other files or another capture's frames, an odd size for an MP4), not unwritable.
  bool Refused() const { return refused_; }

 private:
  bool IsRange() const { return firstFrame_ > 0 || endFrame_ < totalFrames_; }
  struct TPendingFrame {
    std::vector<uint8_t> pixels;  // RGB, top row first
    int64_t number = 0;           // in the whole capture
  };
  void StartWriter();
  bool StopWriter();
  void WriteFrames();
  bool WriteSoundtrackSpan(int64_t endFrame);
  bool WriteMusicUntil(int64_t endSample);
  bool StartEncoder();
  bool StopEncoder();
  int64_t SoundtrackLeadFrames() const;
  void RemoveMadeDirectories();
  bool FinishEmpty();
  void ShowProgress(bool last);
  void ShowEstimate();

  TCaptureKind kind_ = TCaptureKind::PngDirectory;
  std::string outputPath_;
  TOutputFile video_;         // mp4: what ffmpeg writes, renamed into place by Finish
  std::string preset_ = DefaultEncoderPreset;
  int32_t fps_ = 60;
  int64_t totalFrames_ = 0;  // of the whole capture
  int64_t firstFrame_ = 0;   // of this range
  int64_t endFrame_ = 0;
  int64_t framesDone_ = 0;
  TSoundStream* music_ = nullptr;
  bool musicEnded_ = true;
  int64_t loopFrames_ = 0;      // --loop: frames of one loop; 0 without
  int64_t loopsStarted_ = 0;
  int64_t nextLoopSample_ = 0;  // soundtrack sample where the next loop starts
  TWavWriter soundtrack_;
  // Frames read back and waiting for the writer threads; the slots are reused.
  struct {
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake;  // a frame ready, a slot free, or stop
    std::vector<TPendingFrame> frames;
    std::deque<size_t> ready;      // in drawing order
    std::vector<size_t> free;
    bool stop = false;
    bool failed = false;           // a frame could not be written; nothing more is
    int64_t written = 0;
    int64_t nextToWrite = 0;       // the frame whose turn it is to leave
  } writer_;
  TChildProcess encoder_;        // ffmpeg, fed the frames on its standard input
  double startSeconds_ = 0;     // steady clock at Begin
  double lastProgressSeconds_ = -1;
  double firstFrameSeconds_ = 0;  // steady clock when the first frame was handed over
  bool estimateShown_ = false;
  bool progressOnTerminal_ = false;
  bool begun_ = false;
  bool failed_ = false;  // a frame could not be written
  bool refused_ = false;      // Begin refused the output
  std::string videoStamp_;    // mp4: the file that had the name when the capture began; "" none
  bool settingsMade_ = false; // this capture wrote the directory's "capture.txt"
  std::filesystem::path createdRoot_;  // the outermost directory Begin made; empty: none
};
