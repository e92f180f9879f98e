// Processes on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Process.h"

// The environment every spawned child gets, passed as is to posix_spawn.
extern char** environ;

namespace {
// Kept as a volatile sig_atomic_t so KillChildNow can read it inside a signal handler; 0 means no
// child, and the "> 0" test there keeps kill away from 0 and -1, which would signal whole process
// groups.
volatile sig_atomic_t runningChild = 0;  // its pid while it runs, for KillChildNow
}  // namespace

// argv is taken as it is; all argc strings are copied, program name first.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// Each single quote closes the quoted run, adds an escaped quote and reopens, so "it's" becomes
// 'it'\''s'; every other character, $ and backslash included, stays literal inside single quotes.
std::string QuoteForShell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Reads the /proc/self/exe link; where it cannot be read, error is set and "" comes back.
std::string ProgramPath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.string();
}

// statm's first field is the total size and its second the resident size, both in pages; e.g. 3000
// resident pages of 4096 bytes give 3000 * 4 = 12000 kB.
long ResidentKb() {
  long pages = -1, resident = -1;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  const bool read = std::fscanf(statm, "%ld %ld", &pages, &resident) == 2;
  std::fclose(statm);
  return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// Names holding a '/' are refused, as are an empty name and a missing PATH. Otherwise each
// ':'-separated entry is tried in order: with PATH "/usr/bin::/bin" the candidates are
// /usr/bin/name, ./name and /bin/name.
std::string FindProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return "";
  const std::string directories = path;
  size_t start = 0;
  for (;;) {
    // On the last entry end is npos, and substr clamps npos - start to the rest of the string.
    const size_t end = directories.find(':', start);
    // An empty entry is the working directory.
    const std::string entry = directories.substr(start, end - start);
    const std::string directory = entry.empty() ? std::string(".") : entry;
    const std::string candidate = directory + "/" + name;
    struct stat info {};
    // The candidate must be a regular file and executable for us; a directory with its x bit set
    // is skipped.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// The argv pointers point into arguments, so arguments must stay alive until posix_spawn has
// returned.
bool StartWithInputPipe(const std::vector<std::string>& arguments, TChildProcess& child,
                        std::string& error) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2];
  // Both ends are close-on-exec, so the write end never reaches the child and closing ours gives
  // it end of file. The dup2 onto descriptor 0 clears that flag on the copy, so only the child's
  // stdin survives exec.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  // The child gets default handlers for these signals, so it does not inherit an ignored SIGPIPE
  // or our own Ctrl+C handling.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawn returns its error number rather than setting errno, hence strerror(result) below.
  const int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Our copy of the read end is closed whether or not the spawn worked; the child holds its own as
  // stdin.
  close(pipeEnds[0]);
  if (result != 0) {
    close(pipeEnds[1]);
    error = std::strerror(result);
    return false;
  }
  child.Process = pid;
  child.Input = pipeEnds[1];
  // Set only after the spawn succeeded, so KillChildNow never targets a pid that does not exist.
  runningChild = pid;
  return true;
}

// write may accept fewer bytes than asked, so the loop moves on by what was taken; EINTR is
// retried, and any other failure gives false.
bool WriteToChild(TChildProcess& child, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(int(child.Input), bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= size_t(written);
  }
  return true;
}

// The input is closed before waiting: a child still reading its input would never end, and waitpid
// would block for good.
bool WaitForChild(TChildProcess& child, std::string& failure) {
  if (child.Input >= 0) close(int(child.Input));
  child.Input = -1;
  if (child.Process < 0) {
    failure = "not started";
    return false;
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid_t(child.Process), &status, 0);
  } while (waited < 0 && errno == EINTR);
  // Cleared once the child is reaped, so KillChildNow cannot signal a pid the system may hand out
  // again.
  child.Process = -1;
  runningChild = 0;
  if (waited >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // A SIGKILL death reads "signal 9"; a normal exit with 1 reads "exit code 1".
  failure = waited >= 0 && WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                : "exit code " + std::to_string(WEXITSTATUS(status));
  return false;
}

void KillChildNow() {
  // kill is async-signal-safe, so this may run from a handler.
  if (runningChild > 0) kill(pid_t(runningChild), SIGKILL);
}

void LowerThreadPriority() {
  // On Linux a thread has a nice value of its own, which PRIO_PROCESS with 0 addresses.
  // Ten steps leaves it a tenth of a busy core's share: enough to keep up, never starved.
  errno = 0;
  // errno is cleared first because -1 is a valid nice value; only errno tells a failed call. The
  // result is capped at 19, the highest nice value.
  const int current = getpriority(PRIO_PROCESS, 0);
  if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(current + 10, 19));
}
