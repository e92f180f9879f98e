// Stop requests as signals.
#include <signal.h>
#include <unistd.h>

#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace {
volatile sig_atomic_t stopRequested = 0;  // set by the signal handler only

// Ends the process as the signal would, without leaving temporary files behind.
void EndBySignal(int signalNumber) {
  KillChildNow();
  RemoveUnfinishedOutputs();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void OnStopRequest(int signalNumber) {
  if (stopRequested) EndBySignal(signalNumber);
  stopRequested = 1;
}

void InstallHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}
}  // namespace

void InstallStopHandler() {
  InstallHandler(OnStopRequest);
  // A dead encoder shows up as a failed write, not as a killed program.
  signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() { return stopRequested != 0; }

void InstallCleanupHandler() { InstallHandler(EndBySignal); }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void AttachParentConsole() {}
