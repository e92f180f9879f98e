// Console: requests to stop from the terminal or console, and where text output goes.
//
// A stop request is Ctrl+C, SIGTERM or a closed terminal (SIGHUP) on POSIX systems; Ctrl+C,
// Ctrl+Break, a closed console, logoff or shutdown on Windows. Offline runs finish what
// they write when asked; a second request ends the process at once, as the signal would,
// after removing unfinished outputs and ending a started program.
// ConsolePosix.cpp and ConsoleWindows.cpp hold the two systems' calls.
// Does not: print, or decide the exit code (the program returns 130 after a stop).
#pragma once

// From now on a stop request only sets the flag StopRequested reads; a second one ends the
// process. Writing to a program that has ended fails instead of ending us.
void InstallStopHandler();
bool StopRequested();
// For runs that write without a way to finish early: a stop request ends the process at
// once, after removing unfinished outputs.
void InstallCleanupHandler();

// True when stderr is a terminal or console a person reads (progress redraws one line).
bool StderrIsTerminal();

// Windows: a program without a console of its own writes its output to the console it
// was started from, when stdout or stderr is not redirected. Nothing elsewhere.
void AttachParentConsole();
