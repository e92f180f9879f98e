// Files on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Files.h"

const char* const DirectorySeparators = "/";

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

bool OpenFileSize(std::FILE* file, uint64_t& size) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return false;
  size = uint64_t(info.st_size);
  return true;
}

bool SeekFile(std::FILE* file, uint64_t offset) { return fseeko(file, off_t(offset), SEEK_SET) == 0; }

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return stat(NativePath(fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool RegularOrAbsent(const std::string& path) {
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path) {
  // 0666 as fopen asks: the system takes the umask off, so it is never read or changed
  // here, where writer threads create files at the same time.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    const int error = errno;
    close(fd);
    unlink(path.c_str());
    errno = error;
  }
  return file;
}

bool RenameReplacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNew(const std::string& from, const std::string& to) {
  // A hard link is made only where no name is: the first of two writers gets the name.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  // A file system without hard links (FAT on a memory stick): a last look, then a rename.
  struct stat existing {};
  if (lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool TruncateFile(std::FILE* file, uint64_t size) {
  return std::fflush(file) == 0 && ftruncate(fileno(file), off_t(size)) == 0;
}

void RemoveFile(const char* path) { unlink(path); }
