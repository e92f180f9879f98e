#include "platform/Files.h"

#include <cstdio>
#include <sys/stat.h>

std::string NativePath(const std::string& fileName) {
  std::string path = fileName;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes, uint64_t maxBytes) {
  bytes.clear();
  std::FILE* file = std::fopen(NativePath(fileName).c_str(), "rb");
  if (!file) return false;
  struct stat info {};
  bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
            uint64_t(info.st_size) <= maxBytes;
  if (ok) {
    bytes.resize(size_t(info.st_size));
    ok = bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  std::fclose(file);
  if (!ok) bytes.clear();
  return ok;
}

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return stat(NativePath(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}
