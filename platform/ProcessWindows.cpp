// Processes on Windows.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Process.h"
#include "platform/WideText.h"

namespace {
// Read by KillChildNow, which may run on another thread such as a console control handler's;
// nullptr when there is no child.
HANDLE volatile runningChild = nullptr;  // its handle while it runs, for KillChildNow

// FormatMessageW allocates the text itself, and it must be freed with LocalFree. Trailing CR, LF
// and period are trimmed so the message fits inside a sentence: "Access is denied.\r\n" becomes
// "Access is denied".
std::string LastErrorText() {
  wchar_t* text = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // text stays null when FormatMessageW fails.
  std::wstring message = text ? text : L"unknown error";
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return Utf8Text(message);
}

// An inheritable copy of one of our standard handles, or nullptr when there is none.
HANDLE InheritableStandardHandle(DWORD which) {
  // Our own standard handles need not be inheritable, so a copy marked inheritable is made for the
  // child; the caller closes it after CreateProcessW. A program without a console gets nullptr
  // here.
  const HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}
}  // namespace

// When the wide command line cannot be split, the ANSI argv is used as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8Text(wide[i]));
  LocalFree(wide);
  return arguments;
}

// A Windows file name holds no double quote, so none needs escaping.
std::string QuoteForShell(const std::string& text) { return "\"" + text + "\""; }

// GetModuleFileNameW returns the full buffer size when it truncates, so the buffer doubles until
// the length comes back smaller: 260, 520, 1040, and so on.
std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return "";
    if (length < path.size()) {
      path.resize(length);
      return Utf8Text(path);
    }
    path.resize(path.size() * 2);
  }
}

// WorkingSetSize is in bytes.
long ResidentKb() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return long(counters.WorkingSetSize / 1024);
}

// Names holding '/', '\' or ':' are refused. A name without an extension tries "name.exe" first,
// then the bare name, in each non-empty ';'-separated entry; empty entries are skipped, and only
// being a regular file is checked.
std::string FindProgramOnPath(const std::string& name) {
  const wchar_t* path = _wgetenv(L"PATH");
  if (!path || name.empty() || name.find_first_of("/\\:") != std::string::npos) return "";
  const std::wstring wideName = WideText(name);
  std::vector<std::wstring> names = {wideName};
  if (std::filesystem::path(wideName).extension().empty()) names.insert(names.begin(), wideName + L".exe");
  const std::wstring directories = path;
  size_t start = 0;
  for (;;) {
    const size_t end = directories.find(L';', start);
    const std::wstring entry = directories.substr(start, end - start);
    if (!entry.empty())
      for (const std::wstring& candidate : names) {
        const std::filesystem::path file = std::filesystem::path(entry) / candidate;
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return Utf8Text(file.wstring());
      }
    if (end == std::wstring::npos) return "";
    start = end + 1;
  }
}

bool StartWithInputPipe(const std::vector<std::string>& arguments, TChildProcess& child,
                        std::string& error) {
  // Kept in a writable string because CreateProcessW may change the command-line buffer it is
  // given.
  std::wstring commandLine = WindowsCommandLine(arguments);
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  // The 1 << 20 byte buffer size is a hint to the system for how far the writer may run ahead of
  // the reader.
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 20)) {
    error = LastErrorText();
    return false;
  }
  // Only the child's end is inherited; ours stays private, so its end of file reaches it.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = InheritableStandardHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = InheritableStandardHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  // Its own console group: Ctrl+C reaches only us. Without a console of ours it gets none.
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT |
                      (GetConsoleWindow() ? 0 : CREATE_NO_WINDOW);
  // arguments[0] is passed as the application name, so no search takes place. Handle inheritance
  // is on so the startup handles reach the child, and a null environment gives it ours.
  const BOOL ok = CreateProcessW(WideText(arguments[0]).c_str(), commandLine.data(), nullptr, nullptr,
                                 TRUE, flags, nullptr, nullptr, &startup, &started);
  // The error text is taken at once, before the CloseHandle calls below can change GetLastError.
  if (!ok) error = LastErrorText();
  // The read end and the handle copies are closed in every case; the child holds its own.
  CloseHandle(readEnd);
  if (startup.hStdOutput) CloseHandle(startup.hStdOutput);
  if (startup.hStdError) CloseHandle(startup.hStdError);
  if (!ok) {
    CloseHandle(writeEnd);
    return false;
  }
  // Only the process handle is kept; the handle of its first thread is not needed.
  CloseHandle(started.hThread);
  child.Process = reinterpret_cast<intptr_t>(started.hProcess);
  child.Input = reinterpret_cast<intptr_t>(writeEnd);
  runningChild = started.hProcess;
  return true;
}

// WriteFile takes a DWORD count, so each call asks for at most 2^30 bytes. Partial writes are
// carried on, and a failed write, such as after the child closed its input, gives false.
bool WriteToChild(TChildProcess& child, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    DWORD written = 0;
    const DWORD piece = DWORD(count < (1u << 30) ? count : (1u << 30));
    if (!WriteFile(reinterpret_cast<HANDLE>(child.Input), bytes, piece, &written, nullptr)) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

// Closing the input first gives the child end of file, so it can finish before the wait. code
// starts at 1, so a failed wait or GetExitCodeProcess reports "exit code 1".
bool WaitForChild(TChildProcess& child, std::string& failure) {
  if (child.Input != -1) CloseHandle(reinterpret_cast<HANDLE>(child.Input));
  child.Input = -1;
  if (child.Process == -1) {
    failure = "not started";
    return false;
  }
  const HANDLE process = reinterpret_cast<HANDLE>(child.Process);
  DWORD code = 1;
  const bool waited = WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 &&
                      GetExitCodeProcess(process, &code);
  // Cleared before the handle is closed, so KillChildNow stops picking it up first.
  runningChild = nullptr;
  CloseHandle(process);
  child.Process = -1;
  if (waited && code == 0) return true;
  failure = "exit code " + std::to_string(code);
  return false;
}

void KillChildNow() {
  // Read once into a local, so the test and TerminateProcess see the same handle.
  const HANDLE child = runningChild;
  if (child) TerminateProcess(child, 1);
}

// One step below the normal priority for the calling thread only.
void LowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }
