#include "platform/Log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/WallClock.h"

namespace {
struct TLogState {
  bool active = false;
  int readEnd = -1;        // the pipe stderr now writes into
  int savedStderr = -1;    // the terminal or file stderr was before
  std::FILE* file = nullptr;
  std::thread reader;
  bool exitHookSet = false;
};
TLogState logState;

void WriteLine(const std::string& line) {
  std::fprintf(logState.file, "%s %s\n", LocalTimeStamp().c_str(), line.c_str());
  std::fflush(logState.file);
}

void CopyLines() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const long count = ReadLogPipe(logState.readEnd, buffer, sizeof buffer);
    if (count <= 0) break;
    if (logState.savedStderr >= 0) WriteToSavedStderr(logState.savedStderr, buffer, size_t(count));
    pending.append(buffer, size_t(count));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      WriteLine(line);
    }
  }
  if (!pending.empty()) WriteLine(pending);
}
}  // namespace

bool StartLog(const std::string& path, std::string& error) {
  if (logState.active) return true;
  logState.file = OpenLogFile(path, error);
  if (!logState.file) return false;
  std::fflush(stderr);
  if (!RedirectStderrToPipe(logState.readEnd, logState.savedStderr, error)) {
    std::fclose(logState.file);
    logState.file = nullptr;
    return false;
  }
  // Unbuffered as stderr always is, so lines reach the file in the order they were written.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  logState.reader = std::thread(CopyLines);
  logState.active = true;
  if (!logState.exitHookSet) {
    logState.exitHookSet = true;
    std::atexit(StopLog);
  }
  return true;
}

void StopLog() {
  if (!logState.active) return;
  logState.active = false;
  std::fflush(stderr);
  // The pipe's last writer goes with stderr's own descriptor: the reader then sees its end.
  RestoreStderr(logState.savedStderr);
  if (logState.reader.joinable()) logState.reader.join();
  CloseLogDescriptor(logState.readEnd);
  CloseLogDescriptor(logState.savedStderr);
  logState.readEnd = logState.savedStderr = -1;
  std::fclose(logState.file);
  logState.file = nullptr;
}

bool LogActive() { return logState.active; }
