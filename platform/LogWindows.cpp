/*
 * The Windows side of the same jobs, through the C runtime's descriptor calls. The file opens in
 * binary append mode from a wide path. The pipe is binary, not inherited, and buffers 64 KiB.
 */
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "platform/WideText.h"

std::FILE* OpenLogFile(const std::string& path, std::string& error) {
  std::FILE* file = _wfopen(WideText(path).c_str(), L"ab");
  if (!file) error = std::strerror(errno);
  return file;
}

bool RedirectStderrToPipe(int& readEnd, int& savedStderr, std::string& error) {
  int ends[2];
  if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // A program started without a console has no stderr to keep; the log still gets it all.
  savedStderr = _dup(_fileno(stderr));
  if (_dup2(ends[1], _fileno(stderr)) != 0) {
    error = std::strerror(errno);
    _close(ends[0]);
    _close(ends[1]);
    if (savedStderr >= 0) _close(savedStderr);
    return false;
  }
  _close(ends[1]);
  readEnd = ends[0];
  return true;
}

void RestoreStderr(int savedStderr) {
  if (savedStderr >= 0) {
    _dup2(savedStderr, _fileno(stderr));
  } else {
    // With nothing saved, closing stderr's descriptor is what takes away its hold on the pipe.
    _close(_fileno(stderr));
  }
}

long ReadLogPipe(int readEnd, char* buffer, size_t size) {
  return long(_read(readEnd, buffer, unsigned(size)));
}

void WriteToSavedStderr(int savedStderr, const char* bytes, size_t size) {
  while (size > 0) {
    const int written = _write(savedStderr, bytes, unsigned(size));
    // A failed or empty write drops the rest, so a missing console never stops the log.
    if (written <= 0) return;
    bytes += written;
    size -= size_t(written);
  }
}

void CloseLogDescriptor(int descriptor) {
  if (descriptor >= 0) _close(descriptor);
}
