#include "tests/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/PNG.h"
#include "platform/Files.h"
#include "platform/Lumo2.h"

std::string SourceDir() { return KIVERA_SOURCE_DIR; }
std::string BuildDir() { return KIVERA_BUILD_DIR; }
std::string TestDataDir() { return SourceDir() + "/tests/testdata"; }
std::string ProgramPath(const std::string& name) { return BuildDir() + "/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  if (!WriteFileBytes(path, bytes)) throw std::runtime_error("cannot write " + path);
}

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
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

TTempDir::TTempDir() {
  char pattern[] = "/tmp/kivera-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TTempDir::~TTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, double timeoutSeconds,
                          const std::string& workDir) {
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(127);
    for (const std::string& entry : extraEnv) putenv(strdup(entry.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  close(errPipe[1]);

  TProcessResult result;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (elapsed > timeoutSeconds) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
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
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

void AddGeneratedModels(const std::string& dataDir) {
  for (const std::string& from : {BuildDir() + "/data", SourceDir() + "/data"}) {
    if (!std::filesystem::exists(from + "/geo.3ds")) continue;
    std::filesystem::create_directories(dataDir);
    for (const char* model : {"geo.3ds", "gridroom.3ds", "centrifuge.3ds", "glowball.3ds"})
      std::filesystem::create_symlink(from + "/" + model, dataDir + "/" + model);
    return;
  }
  throw std::runtime_error("no generated data: build with KIVERA_GENERATE_DATA on");
}

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool EnsureGLContext() {
  static const bool created = [] {
    if (!HaveDisplay()) return false;
    WindowOptions.Hidden = true;
    LoadGL();
    return SetupGLWindow(800, 600, 32, false, "kivera-tests").RC != nullptr;
  }();
  return created;
}

TMessageCapture::TMessageCapture() {
  SetMessageEcho(false);
  SetMessageSink([this](const std::string& caption, const std::string& text) {
    messages_.emplace_back(caption, text);
  });
}

TMessageCapture::~TMessageCapture() {
  SetMessageSink(nullptr);
  SetMessageEcho(true);
}
