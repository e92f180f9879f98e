// Files on Windows: UTF-8 names become wide-character names here, so a data directory or
// screenshot named outside ASCII works whatever the ANSI code page is.
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "platform/Files.h"
#include "platform/WideText.h"

const char* const DirectorySeparators = "\\/";

namespace {
// errno for the last failed Windows call, in the C library's terms.
int ErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    default: return EIO;
  }
}
}  // namespace

std::FILE* OpenRegularFile(const std::string& fileName) {
  const std::wstring name = WideText(NativePath(fileName));
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return nullptr;
  }
  std::FILE* file = _wfopen(name.c_str(), L"rbN");
  if (!file) return nullptr;
  // A device or pipe ("CON", "\\.\pipe\x") is not a file to read to its end.
  if (GetFileType(HANDLE(_get_osfhandle(_fileno(file)))) != FILE_TYPE_DISK) {
    std::fclose(file);
    errno = EINVAL;
    return nullptr;
  }
  return file;
}

bool OpenFileSize(std::FILE* file, uint64_t& size) {
  struct _stat64 info {};
  if (_fstat64(_fileno(file), &info) != 0) return false;
  size = uint64_t(info.st_size);
  return true;
}

bool SeekFile(std::FILE* file, uint64_t offset) { return _fseeki64(file, int64_t(offset), SEEK_SET) == 0; }

bool FileExists(const std::string& fileName) {
  const DWORD attributes = GetFileAttributesW(WideText(NativePath(fileName)).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ChangeDirectory(const std::string& path) {
  if (SetCurrentDirectoryW(WideText(path).c_str())) return true;
  errno = ErrnoFromLastError();
  return false;
}

bool RegularOrAbsent(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return false;
  }
  return true;
}

std::FILE* CreateNewFile(const std::string& path) {
  int fd = -1;
  // Not inherited: a started encoder must not keep our outputs open.
  const errno_t error = _wsopen_s(&fd, WideText(path).c_str(),
                                  _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
  if (error != 0) {
    errno = error;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    const int failed = errno;
    _close(fd);
    _wunlink(WideText(path).c_str());
    errno = failed;
  }
  return file;
}

// Written through: Windows cannot flush a directory's entries (SyncDirectory), so the rename
// reaches the disk before MoveFileEx returns.
bool RenameReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(WideText(from).c_str(), WideText(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  errno = ErrnoFromLastError();
  return false;
}

bool RenameNew(const std::string& from, const std::string& to) {
  if (MoveFileExW(WideText(from).c_str(), WideText(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  errno = ErrnoFromLastError();
  return false;
}

bool FlushToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  if (FlushFileBuffers(HANDLE(_get_osfhandle(_fileno(file))))) return true;
  errno = ErrnoFromLastError();
  return false;
}

// A directory handle cannot be flushed on Windows (FlushFileBuffers refuses it without
// backup rights); the renames into it are written through instead.
void SyncDirectory(const std::string&) {}

bool TruncateFile(std::FILE* file, uint64_t size) {
  return std::fflush(file) == 0 && _chsize_s(_fileno(file), int64_t(size)) == 0;
}

// Called from the console control thread as well: a stack buffer, no allocation.
void RemoveFile(const char* path) {
  wchar_t wide[4096];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 4096) > 0) DeleteFileW(wide);
}
