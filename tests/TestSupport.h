// Shared helpers for the tests: paths, temporary directories, running the real programs,
// and capturing messages.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Messages.h"
#include "engine/Picture.h"

std::string SourceDir();      // the repository root
std::string BuildDir();       // where the programs are built
std::string TestDataDir();    // tests/testdata (public reference files)
std::string ProgramPath(const std::string& name);  // BuildDir()/name

// Throw std::runtime_error naming the path when the file cannot be read or written.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);

// A PNG file (a screenshot or capture frame) as 8-bit RGB, top row first; an empty image
// (Width 0) when it cannot be read or decoded.
TImage ReadPng(const std::string& path);

// A fresh directory under /tmp, removed with everything in it on destruction.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct TProcessResult {
  int exitCode = -1;       // exit status, or -signal when killed by a signal
  bool timedOut = false;   // killed with SIGKILL after the timeout
  double seconds = 0;      // wall time
  std::string out, err;
};

// Runs program with args (argv[0] is added), extra environment entries "NAME=value"
// on top of the current environment, in workDir (empty: current), killing it after
// timeoutSeconds.
TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv = {},
                          double timeoutSeconds = 60, const std::string& workDir = "");

// Windows' programs print paths with "\\" where the tests build them with "/": text with
// both folded to "/" there, unchanged elsewhere; and whether text holds part, so folded.
std::string SeparatorsFolded(std::string text);
bool HasText(const std::string& text, const std::string& part);

// Makes to name the file from: a symbolic link, or on Windows (where making one needs a
// privilege) a copy.
void LinkFile(const std::string& from, const std::string& to);

// Links the generated models (data/*.3ds) into dataDir: a small test data directory needs
// them, since start-up ends on a model it cannot read.
void AddGeneratedModels(const std::string& dataDir);

// Tests that drive a program from /bin/sh (signals, job control, ulimit) or use a Linux
// tool need a POSIX system; on Windows they are skipped, each naming why.
bool HavePosixShell();
// SDL's offscreen driver draws GL through EGL on Linux; on Windows it has no GL context.
bool OffscreenDriverDraws();
// The data generator is built for Linux only: a Windows build ships the data it made.
bool HaveDataGenerator();

// Named pipes (FIFOs) in the file system: POSIX systems have them, Windows does not, and
// the cases that need one are skipped there.
bool SystemHasFifos();
// Makes a FIFO at path; false when it cannot.
bool MakeFifo(const std::string& path);

// True when an X display is usable (tests that need a real GL context skip otherwise).
bool HaveDisplay();

// Creates the demo's hidden 800x600 window and GL context once per test process, exactly
// as the demo draws (off-screen picture bound, projection and initial state set), and makes
// it current. False without a display or when creation failed. Typical use:
//   if (!EnsureGLContext()) GTEST_SKIP() << "no display";
bool EnsureGLContext();

// Collects every ShowMessage call while alive; silences the stderr copy.
class TMessageCapture {
 public:
  TMessageCapture();
  ~TMessageCapture();
  const std::vector<std::pair<std::string, std::string>>& Messages() const { return messages_; }
  void Clear() { messages_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> messages_;
};
