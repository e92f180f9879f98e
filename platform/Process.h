// Process: this program, and the one program it starts (ffmpeg for a video capture).
//
// A started program reads what we write to its standard input through a pipe; its output
// and errors go where ours go. It gets its own process group (console group on Windows),
// so Ctrl+C in the terminal reaches only us and we end its input in order.
// ProcessPosix.cpp and ProcessWindows.cpp hold the two systems' calls.
// Does not: quote for a shell, capture the program's output, or start more than one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The command line as UTF-8, program name first: argv as it is on POSIX systems; on Windows
// read again from the wide command line, since argv holds it in the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// text quoted for the system's command line, so a printed command can be pasted as it is:
// single quotes for a POSIX shell, double quotes for cmd.exe and PowerShell.
std::string QuoteForShell(const std::string& text);

// The running program's own file as an absolute UTF-8 path; "" when the system cannot say.
std::string ProgramPath();

// Resident memory of the process in kB; -1 when unknown.
long ResidentKb();

// The full path of an executable found on PATH, or "" when there is none. On Windows the
// name may leave out ".exe".
std::string FindProgramOnPath(const std::string& name);

// Lets the calling thread yield to the program's others: a helper thread working beside
// the drawing (a capture's writer) then takes the gaps between frames rather than a core
// from the rasteriser in the middle of one.
void LowerThreadPriority();

struct TChildProcess {
  intptr_t Process = -1;  // pid, or the process handle on Windows
  intptr_t Input = -1;    // write end of its standard input: a descriptor, or a handle
};

// Starts arguments[0] (a full path) with arguments. False, with the system's reason in
// error, when it cannot be started.
bool StartWithInputPipe(const std::vector<std::string>& arguments, TChildProcess& child,
                        std::string& error);
// Writes all of bytes to the child's input; false when it stopped reading.
bool WriteToChild(TChildProcess& child, const uint8_t* bytes, size_t count);
// Closes the input and waits for the child to end. True when it exited with code 0; else
// how it ended in failure ("exit code 1", "signal 9").
bool WaitForChild(TChildProcess& child, std::string& failure);
// Ends a started child at once; safe inside a signal handler.
void KillChildNow();
