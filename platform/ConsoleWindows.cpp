// Stop requests as console control events. Windows calls the handler on a thread of its
// own, so it may block and allocate; the process ends when the handler returns from a
// close, logoff or shutdown event (after a few seconds at most), so it waits there while
// the main thread finishes.
#include <windows.h>

#include <cstdio>
#include <io.h>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace {
volatile LONG stopRequested = 0;
bool endAtOnce = false;  // the cleanup handler: every request ends the process

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (endAtOnce || InterlockedExchange(&stopRequested, 1) != 0) {
    KillChildNow();
    RemoveUnfinishedOutputs();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    Sleep(INFINITE);  // main's exit ends the process
  return TRUE;
}

bool Missing(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}
}  // namespace

void InstallStopHandler() {
  endAtOnce = false;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() { return stopRequested != 0; }

void InstallCleanupHandler() {
  endAtOnce = true;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

// Attached even when the output is redirected: Ctrl+C in that console reaches only the
// programs attached to it, and a capture started there must stop on it.
void AttachParentConsole() {
  const bool outMissing = Missing(STD_OUTPUT_HANDLE), errMissing = Missing(STD_ERROR_HANDLE);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (outMissing) std::freopen("CONOUT$", "w", stdout);
  if (errMissing) std::freopen("CONOUT$", "w", stderr);
}
