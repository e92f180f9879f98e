#include "platform/Files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

namespace {
// Unfinished outputs by temporary name, for RemoveUnfinishedOutputs. A slot holds the exact
// name before the file is made and is marked used only once the name is whole, so a signal
// handler never sees half a name nor misses a file; claimed keeps two threads apart.
constexpr int MaxUnfinished = 8;
constexpr size_t MaxPathBytes = 4096;
// The longest name one directory entry may have (ext4, NTFS in UTF-16 units, ...).
constexpr size_t MaxNameBytes = 255;
struct TUnfinishedSlot {
  char path[MaxPathBytes];
  volatile sig_atomic_t used;
  std::atomic<bool> claimed;
};
TUnfinishedSlot unfinished[MaxUnfinished];

int Claim() {
  for (int i = 0; i < MaxUnfinished; ++i)
    if (!unfinished[i].claimed.exchange(true)) return i;
  return -1;
}

void Note(int slot, const std::string& path) {
  if (slot < 0) return;
  unfinished[slot].used = 0;
  if (path.size() >= MaxPathBytes) return;
  std::memcpy(unfinished[slot].path, path.c_str(), path.size() + 1);
  unfinished[slot].used = 1;
}

void Release(int slot) {
  if (slot < 0) return;
  unfinished[slot].used = 0;
  unfinished[slot].claimed = false;
}

// Six letters that make a temporary name unlikely to be taken.
std::string RandomLetters() {
  static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string text(6, 'x');
  for (char& c : text) c = Letters[random() % 62];
  return text;
}

// base cut to at most bytes, never inside a UTF-8 character.
std::string Shortened(const std::string& base, size_t bytes) {
  if (base.size() <= bytes) return base;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80) --end;
  return base.substr(0, end);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of(DirectorySeparators);
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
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
  const std::string directory = DirectoryOf(path);
  const std::string base = path.substr(directory.size());
  if (base.empty()) {
    errno = EISDIR;
    return false;
  }
  // The rename at the end would replace whatever has the name: only ever a regular file.
  if (!RegularOrAbsent(path)) return false;
  const std::string suffix = ".part-";
  const std::string prefix =
      directory + "." + Shortened(base, MaxNameBytes - 1 - suffix.size() - 6) + suffix;
  const int slot = Claim();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = prefix + RandomLetters();
    // Noted before the file exists: a signal at any moment after this finds it.
    Note(slot, temporary);
    output.File = CreateNewFile(temporary);
    if (output.File) {
      output.TemporaryPath = temporary;
      output.FinalPath = path;
      output.Slot = slot;
      return true;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  Release(slot);
  errno = error;
  return false;
}

bool FinishOutputFile(TOutputFile& output, bool writeFailed, TFinish finish) {
  if (!output.File) return false;
  int error = 0;
  // On the disk before the rename: a name that survives a power cut has the whole file.
  bool ok = !writeFailed && !std::ferror(output.File) && FlushToDisk(output.File);
  if (!ok) error = errno ? errno : EIO;
  if (std::fclose(output.File) != 0 && ok) {
    ok = false;
    error = errno;
  }
  output.File = nullptr;
  if (ok && !(finish == TFinish::New ? RenameNew(output.TemporaryPath, output.FinalPath)
                                     : RenameReplacing(output.TemporaryPath, output.FinalPath))) {
    ok = false;
    error = errno;
  }
  if (!ok) RemoveFile(output.TemporaryPath.c_str());
  Release(output.Slot);
  output.Slot = -1;
  if (ok && finish != TFinish::ReplaceUnsynced) SyncDirectory(DirectoryOf(output.FinalPath));
  errno = error;
  return ok;
}

void AbandonOutputFile(TOutputFile& output) {
  if (output.File) std::fclose(output.File);
  output.File = nullptr;
  if (!output.TemporaryPath.empty()) {
    RemoveFile(output.TemporaryPath.c_str());
    Release(output.Slot);
    output.Slot = -1;
  }
}

void RemoveUnfinishedOutputs() {
  for (TUnfinishedSlot& slot : unfinished)
    if (slot.used) RemoveFile(slot.path);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, TFinish finish) {
  TOutputFile output;
  if (!CreateOutputFile(path, output)) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), output.File) == bytes.size();
  return FinishOutputFile(output, !written, finish);
}

bool CanCreateOutputFile(const std::string& path) {
  TOutputFile probe;
  if (!CreateOutputFile(path, probe)) return false;
  AbandonOutputFile(probe);
  return true;
}
