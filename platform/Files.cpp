#include "platform/Files.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {
// Unfinished outputs by temporary name, for RemoveUnfinishedOutputs; a slot is written
// before it is marked used, so a signal handler never sees half a name.
constexpr int MaxUnfinished = 8;
constexpr size_t MaxPathBytes = 4096;
struct TUnfinishedSlot {
  char path[MaxPathBytes];
  volatile sig_atomic_t used;
};
TUnfinishedSlot unfinished[MaxUnfinished];

int Remember(const std::string& path) {
  if (path.size() >= MaxPathBytes) return -1;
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
}  // namespace

std::string NativePath(const std::string& fileName) {
  std::string path = fileName;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  bytes.clear();
  std::FILE* file = OpenRegularFile(fileName);
  if (!file) return false;
  uint64_t size = 0;
  bool ok = OpenFileSize(file, size);
  if (ok && size > maxBytes) {
    ok = false;
    errno = EFBIG;
  }
  if (ok) {
    bytes.resize(size_t(size));
    ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!ok && !std::ferror(file)) errno = EIO;  // shrank while read
  }
  const int error = errno;
  std::fclose(file);
  errno = error;
  if (!ok) bytes.clear();
  return ok;
}

std::string FileErrorText(int error) {
  if (error == EINVAL) return "not a regular file";
  if (error == EFBIG) return "too large";
  return std::strerror(error);
}

bool CreateOutputFile(const std::string& path, TOutputFile& output) {
  output = TOutputFile{};
  const size_t slash = path.find_last_of(DirectorySeparators);
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) {
    errno = EISDIR;
    return false;
  }
  // The rename at the end would replace whatever has the name: only ever a regular file.
  if (!RegularOrAbsent(path)) return false;
  std::string temporary = directory + "." + base + ".part-XXXXXX";
  const int slot = Remember(temporary);
  output.File = CreateUniqueFile(temporary);
  if (!output.File) {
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
  if (ok && !RenameReplacing(output.TemporaryPath, output.FinalPath)) {
    ok = false;
    error = errno;
  }
  if (!ok) RemoveFile(output.TemporaryPath.c_str());
  Forget(output.TemporaryPath);
  errno = error;
  return ok;
}

void AbandonOutputFile(TOutputFile& output) {
  if (output.File) std::fclose(output.File);
  output.File = nullptr;
  if (!output.TemporaryPath.empty()) {
    RemoveFile(output.TemporaryPath.c_str());
    Forget(output.TemporaryPath);
  }
}

void RemoveUnfinishedOutputs() {
  for (TUnfinishedSlot& slot : unfinished)
    if (slot.used) RemoveFile(slot.path);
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
