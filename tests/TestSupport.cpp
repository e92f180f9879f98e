/*
 * Implements the shared test helpers. Source and build directories are compiled in as
 * KIVERA_SOURCE_DIR and KIVERA_BUILD_DIR, and whole-file reads and writes throw on failure.
 * RunProgram starts a built program, collects stdout and stderr and kills it after a timeout.
 * TTempDir's constructor and RunProgram each have a Windows and a POSIX version behind _WIN32, and
 * the platform probes return fixed answers per platform. EnsureGLContext makes its window once per
 * process; TMessageCapture replaces the message sink while alive and clears it on destruction.
 */
#include "tests/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/PNG.h"
#include "platform/Files.h"
#include "platform/Lumo2.h"
#ifdef _WIN32
#include <algorithm>
#include <random>

#include "platform/WideText.h"
#endif

// Both are macros that the build has to define; without them this file does not compile.
std::string SourceDir() { return KIVERA_SOURCE_DIR; }
std::string BuildDir() { return KIVERA_BUILD_DIR; }
std::string TestDataDir() { return SourceDir() + "/tests/testdata"; }
#ifdef _WIN32
// Windows adds ".exe", so tests name a program the same way on both systems.
std::string ProgramPath(const std::string& name) { return BuildDir() + "/" + name + ".exe"; }
#else
std::string ProgramPath(const std::string& name) { return BuildDir() + "/" + name; }
#endif

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  // Throws rather than returning an empty vector, so a missing file fails the test with its path
  // instead of comparing as empty.
  if (!ReadFileBytes(path, bytes)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Parent directories are created first, so a test can write to a path whose folders do not exist
  // yet.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!WriteFileBytes(path, bytes)) throw std::runtime_error("cannot write " + path);
}

// Asks the decoder for 3 channels, so files with alpha also come back as RGB. Channels is set only
// on success, and any failure returns a default TImage.
TImage ReadPng(const std::string& path) {
  TImage image;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes) ||
      !DecodePNG(bytes.data(), bytes.size(), 3, image.Width, image.Height, image.Pixels))
    return TImage();
  image.Channels = 3;
  return image;
}

void WriteText(const std::string& path, const std::string& text) {
  // Writes the bytes as they are, with no newline translation, so "\n" stays one byte on Windows
  // too.
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

#ifdef _WIN32
// Tries up to 100 random names under the system temp directory. create_directory returns false for
// a name that already exists, so the first name it makes new is kept. Backslashes then become '/',
// so paths built with operator/ use one separator throughout.
TTempDir::TTempDir() {
  std::random_device seed;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const std::filesystem::path candidate = base / ("kivera-test-" + std::to_string(seed()));
    std::error_code error;
    if (std::filesystem::create_directory(candidate, error)) path_ = PathText(candidate);
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
  for (char& c : path_)
    if (c == '\\') c = '/';
}
#else
TTempDir::TTempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable array
  // and not a string literal.
  char pattern[] = "/tmp/kivera-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TTempDir::~TTempDir() {
  // The error code overload is used so the destructor never throws, even when something under the
  // directory cannot be removed.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

#ifdef _WIN32
namespace {
// Moves what the pipe holds now into sink, without waiting; false once it is closed.
bool DrainPipe(HANDLE pipe, std::string& sink) {
  // PeekNamedPipe reports how many bytes are waiting without blocking. Reading no more than that
  // keeps ReadFile from blocking on an empty pipe.
  DWORD available = 0;
  if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
  while (available > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) return false;
    sink.append(buffer, got);
    available -= got;
  }
  return true;
}

// The current environment with extra "NAME=value" entries on top, as CreateProcessW takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& extraEnv) {
  // Names are compared without regard to case, and the compared prefix includes the '=', so an
  // extra "PATH=x" replaces PATH but leaves PATHEXT in place.
  std::vector<std::wstring> entries;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; entry && *entry; entry += wcslen(entry) + 1) entries.push_back(entry);
  FreeEnvironmentStringsW(current);
  for (const std::string& extra : extraEnv) {
    const std::wstring wide = WideText(extra);
    const std::wstring name = wide.substr(0, wide.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& entry) { return _wcsnicmp(entry.c_str(), name.c_str(), name.size()) == 0; });
    entries.push_back(wide);
  }
  std::wstring block;
  // Each entry ends with its own NUL, and the returned block adds one more, making the double NUL
  // that ends the block.
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}
}  // namespace

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, double timeoutSeconds,
                          const std::string& workDir) {
  // The pipes are made inheritable, then the read ends are taken back, so the child inherits only
  // the write ends given as its stdout and stderr.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0))
    throw std::runtime_error("pipe failed");
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  std::vector<std::string> commandLine = {program};
  commandLine.insert(commandLine.end(), args.begin(), args.end());
  std::wstring line = WindowsCommandLine(commandLine);
  std::wstring environment = EnvironmentBlock(extraEnv);
  const std::wstring directory = WideText(workDir);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION child{};
  const auto started = std::chrono::steady_clock::now();
  TProcessResult result;
  const BOOL ok = CreateProcessW(WideText(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                 directory.empty() ? nullptr : directory.c_str(), &startup, &child);
  // The parent's copies of the write ends are closed at once, whether or not the start succeeded,
  // so only the child and what it starts can still write.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!ok) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    // 127 matches the code the POSIX version's child exits with when the program cannot be
    // started.
    result.exitCode = 127;
    return result;
  }
  // Polled rather than read to the end: a program the child starts (Wine's own helpers)
  // may hold the pipes open after the child has ended.
  for (;;) {
    // Both pipes are emptied on every round, so a child that fills one pipe's buffer does not
    // stall while the loop waits for it to end.
    DrainPipe(outRead, result.out);
    DrainPipe(errRead, result.err);
    // Waits at most 10 ms per round, so output is collected and the timeout checked while the
    // child runs.
    if (WaitForSingleObject(child.hProcess, 10) == WAIT_OBJECT_0) break;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (elapsed > timeoutSeconds) {
      TerminateProcess(child.hProcess, 137);
      WaitForSingleObject(child.hProcess, INFINITE);
      result.timedOut = true;
      break;
    }
  }
  // One last drain collects what the child wrote between the previous round and its end.
  DrainPipe(outRead, result.out);
  DrainPipe(errRead, result.err);
  CloseHandle(outRead);
  CloseHandle(errRead);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  result.exitCode = int(code);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Text output ends its lines with CRLF here; the tests compare lines as POSIX writes them.
  for (std::string* text : {&result.out, &result.err})
    for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at)) text->erase(at, 1);
  return result;
}
#else
TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, double timeoutSeconds,
                          const std::string& workDir) {
  // O_CLOEXEC keeps the pipe descriptors from leaking into the program run. The copies dup2 makes
  // on 1 and 2 do not carry the flag, so they survive execv.
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  // The clock starts before fork, so the timeout and seconds include the program's start-up.
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // _exit ends the child without running the parent's exit handlers or flushing stdio buffers
    // copied by fork; 127 marks a program that could not be started.
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, so each entry is duplicated. This happens only in the
    // child, which either execs or exits next.
    for (const std::string& entry : extraEnv) putenv(strdup(entry.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // The parent closes its write ends so that read returns 0 once every writer in the child is
  // gone; otherwise the loop would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);

  TProcessResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  // Counts the streams not yet at end of file; the loop ends when both have closed or the time
  // runs out.
  int open = 2;
  while (open > 0) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (elapsed > timeoutSeconds) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    // The 100 ms poll timeout lets the elapsed check run even while the child is silent; a poll
    // timeout or error just starts the next round.
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is included so that a closed pipe is read once more, returns 0 and is closed and
      // counted down.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives the negated signal number; for example, the SIGKILL sent on
  // timeout gives -9.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

#endif

#ifdef _WIN32
// Every backslash becomes '/', so HasText can compare a program's Windows paths with paths the
// tests build with '/'.
std::string SeparatorsFolded(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}
#else
std::string SeparatorsFolded(std::string text) { return text; }
#endif

bool HasText(const std::string& text, const std::string& part) {
  return SeparatorsFolded(text).find(SeparatorsFolded(part)) != std::string::npos;
}

void LinkFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  std::filesystem::copy_file(from, to);
#else
  std::filesystem::create_symlink(from, to);
#endif
}

void AddGeneratedModels(const std::string& dataDir) {
  // The build directory is tried before the source directory. The first one that holds geo.3ds
  // supplies all four models, and the function throws if neither holds it.
  for (const std::string& from : {BuildDir() + "/data", SourceDir() + "/data"}) {
    if (!std::filesystem::exists(from + "/geo.3ds")) continue;
    std::filesystem::create_directories(dataDir);
    for (const char* model : {"geo.3ds", "gridroom.3ds", "centrifuge.3ds", "glowball.3ds"})
      LinkFile(from + "/" + model, dataDir + "/" + model);
    return;
  }
  throw std::runtime_error("no generated data: build with KIVERA_GENERATE_DATA on");
}

// Only checks that the generator's binary exists in the build directory.
bool HaveDataGenerator() { return std::filesystem::exists(ProgramPath("kivera-datagen")); }

#ifdef _WIN32
// Fixed answers for each platform rather than probes of the machine: false on Windows here, true
// on POSIX below.
bool OffscreenDriverDraws() { return false; }
bool HavePosixShell() { return false; }
bool SystemHasFifos() { return false; }
bool MakeFifo(const std::string&) { return false; }
#else
bool OffscreenDriverDraws() { return true; }
bool HavePosixShell() { return true; }
bool SystemHasFifos() { return true; }
// The 0644 mode is further reduced by the process umask.
bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
#endif

bool HaveDisplay() {
#ifdef _WIN32
  return true;  // a Windows session always has its desktop
#endif
  // The check needs a DISPLAY that is set and not empty.
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool EnsureGLContext() {
  // A function-local static runs its initialiser once per process. A failed attempt is remembered
  // too, so later calls return false without trying again.
  static const bool created = [] {
    if (!HaveDisplay()) return false;
    TWindowOptions window = CurrentWindowOptions();
    window.Hidden = true;
    SetWindowOptions(window);
    LoadGL();
    return SetupGLWindow(800, 600, 32, false, "kivera-tests").RC != nullptr;
  }();
  return created;
}

TMessageCapture::TMessageCapture() {
  // Echo is turned off so captured messages do not also go to stderr. The sink lambda holds this,
  // so it must be removed before the object goes.
  SetMessageEcho(false);
  SetMessageSink([this](const std::string& caption, const std::string& text) {
    messages_.emplace_back(caption, text);
  });
}

TMessageCapture::~TMessageCapture() {
  // The sink is cleared before echo is restored, so any message from then on goes to stderr again.
  SetMessageSink(nullptr);
  SetMessageEcho(true);
}
