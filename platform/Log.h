// Log: a copy of everything written to stderr, each line with the wall-clock time in front,
// appended to a file (--log, for runs nobody watches).
//
// stderr goes through a pipe that a thread of this module empties: lines from SDL, the GL
// driver or ffmpeg reach the file as well as the program's own, and the terminal still
// gets every byte as before. Log.cpp holds the line handling; LogPosix.cpp and
// LogWindows.cpp the pipe and the file.
// Does not: rotate, trim or read back the file.
#pragma once

#include <string>

// From now on stderr is copied to the end of the file. False, with the reason in `error`,
// when the file cannot be opened for appending or the pipe cannot be made.
bool StartLog(const std::string& path, std::string& error);
// Puts stderr back and writes out what is still in the pipe. Called at exit as well.
void StopLog();
bool LogActive();

// The system's part, for Log.cpp only (LogPosix.cpp, LogWindows.cpp).
#include <cstddef>
#include <cstdio>
std::FILE* OpenLogFile(const std::string& path, std::string& error);
// stderr's descriptor becomes a pipe's write end; its read end and a copy of the old stderr
// are returned.
bool RedirectStderrToPipe(int& readEnd, int& savedStderr, std::string& error);
// stderr's descriptor is the saved one again (the copy itself stays open).
void RestoreStderr(int savedStderr);
long ReadLogPipe(int readEnd, char* buffer, size_t size);  // 0 at the end, -1 on failure
void WriteToSavedStderr(int savedStderr, const char* bytes, size_t size);
void CloseLogDescriptor(int descriptor);
