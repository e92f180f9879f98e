#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace {
// Unfinished outputs by temporary name, for RemoveUnfinishedOutputs; a slot is written
// before it is marked used, so a signal handler never sees half a name.
constexpr int MaxUnfinished = 8;
struct TUnfinishedSlot {
  char path[PATH_MAX];
  volatile sig_atomic_t used;
};
TUnfinishedSlot unfinished[MaxUnfinished];

int Remember(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < MaxUnfinished; ++i)
    if (!unfinished[i].used) {
      std::memcpy(unfinished[i].path, path.c_str(), path.size() + 1);
      unfinished[i].used = 1;
      return i;
    }
  return -1;
}

void Forget(const std::string& path) {
  for (TUnfinishedSlot& slot : unfinished)
    if (slot.used && path == slot.path) slot.used = 0;
}

// The mode a plain fopen would have given: 0666 less the umask.
mode_t CreationMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}
}  // namespace

std::string NativePath(const std::string& fileName) {
  std::string path = fileName;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::FILE* OpenRegularFile(const std::string& fileName) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer for ever.
  const int fd = open(NativePath(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    errno = error;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  bytes.clear();
  std::FILE* file = OpenRegularFile(fileName);
  if (!file) return false;
  struct stat info {};
  bool ok = fstat(fileno(file), &info) == 0;
  if (ok && uint64_t(info.st_size) > maxBytes) {
    ok = false;
    errno = EFBIG;
  }
  if (ok) {
    bytes.resize(size_t(info.st_size));
    ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!ok && !std::ferror(file)) errno = EIO;  // shrank while read
  }
  const int error = errno;
  std::fclose(file);
  errno = error;
  if (!ok) bytes.clear();
  return ok;
}

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return stat(NativePath(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FileErrorText(int error) {
  if (error == EINVAL) return "not a regular file";
  if (error == EFBIG) return "too large";
  return std::strerror(error);
}

bool CreateOutputFile(const std::string& path, TOutputFile& output) {
  output = TOutputFile{};
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    errno = EISDIR;
    return false;
  }
  // The rename at the end would replace whatever has the name: only ever a regular file.
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  std::string temporary = directory + "." + base + ".part-XXXXXX";
  const int slot = Remember(temporary);
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (slot >= 0) unfinished[slot].used = 0;
    errno = error;
    return false;
  }
  if (slot >= 0) {
    unfinished[slot].used = 0;
    std::memcpy(unfinished[slot].path, temporary.c_str(), temporary.size() + 1);
    unfinished[slot].used = 1;
  }
  fchmod(fd, CreationMode());
  output.File = fdopen(fd, "wb");
  if (!output.File) {
    const int error = errno;
    close(fd);
    unlink(temporary.c_str());
    Forget(temporary);
    errno = error;
    return false;
  }
  output.TemporaryPath = temporary;
  output.FinalPath = path;
  return true;
}

bool FinishOutputFile(TOutputFile& output, bool writeFailed) {
  if (!output.File) return false;
  int error = 0;
  bool ok = !writeFailed && std::fflush(output.File) == 0 && !std::ferror(output.File);
  if (!ok) error = errno ? errno : EIO;
  if (std::fclose(output.File) != 0 && ok) {
    ok = false;
    error = errno;
  }
  output.File = nullptr;
  if (ok && std::rename(output.TemporaryPath.c_str(), output.FinalPath.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) unlink(output.TemporaryPath.c_str());
  Forget(output.TemporaryPath);
  errno = error;
  return ok;
}

void AbandonOutputFile(TOutputFile& output) {
  if (output.File) std::fclose(output.File);
  output.File = nullptr;
  if (!output.TemporaryPath.empty()) {
    unlink(output.TemporaryPath.c_str());
    Forget(output.TemporaryPath);
  }
}

void RemoveUnfinishedOutputs() {
  for (TUnfinishedSlot& slot : unfinished)
    if (slot.used) unlink(slot.path);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  TOutputFile output;
  if (!CreateOutputFile(path, output)) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), output.File) == bytes.size();
  return FinishOutputFile(output, !written);
}

bool CanCreateOutputFile(const std::string& path) {
  TOutputFile probe;
  if (!CreateOutputFile(path, probe)) return false;
  AbandonOutputFile(probe);
  return true;
}
