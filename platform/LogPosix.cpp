/*
 * The POSIX side of capturing stderr for the log. It opens the log file for appending and swaps
 * stderr's descriptor for a pipe's write end. It also does the reading, copying and closing that
 * Log.cpp's reader thread needs. RedirectStderrToPipe comes before any ReadLogPipe. RestoreStderr
 * removes stderr's hold on the pipe.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Log.h"

std::FILE* OpenLogFile(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) error = std::strerror(errno);
  return file;
}

bool RedirectStderrToPipe(int& readEnd, int& savedStderr, std::string& error) {
  int ends[2];
  if (pipe(ends) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // The read end stays ours: a started program (ffmpeg) inherits only stderr.
  fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  // The old stderr is copied to descriptor 3 or higher and marked close-on-exec, so started
  // programs never inherit it.
  savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (savedStderr < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
    error = std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    if (savedStderr >= 0) close(savedStderr);
    return false;
  }
  close(ends[1]);
  readEnd = ends[0];
  return true;
}

void RestoreStderr(int savedStderr) { dup2(savedStderr, STDERR_FILENO); }

long ReadLogPipe(int readEnd, char* buffer, size_t size) {
  for (;;) {
    const ssize_t count = read(readEnd, buffer, size);
    // A read cut short by a signal is retried; anything else, 0 at the pipe's end or -1, goes back
    // as it is.
    if (count >= 0 || errno != EINTR) return long(count);
  }
}

void WriteToSavedStderr(int savedStderr, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(savedStderr, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a closed terminal must not stop the log
    bytes += written;
    size -= size_t(written);
  }
}

void CloseLogDescriptor(int descriptor) {
  if (descriptor >= 0) close(descriptor);
}
