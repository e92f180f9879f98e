// Files: reading whole files and naming them on this platform; outputs that appear only
// when complete.
//
// Callers name files as the system always has ("overlays\scene.tga"); the name is
// kept as given for messages and registry keys, and "\" becomes "/" only here,
// when the file is opened. Names are UTF-8 on every system; on Windows they become
// wide-character names only inside this unit.
// Only regular files are read: a FIFO, device or directory is refused without blocking.
// Every output is written under a temporary name beside its final one and renamed into
// place when complete, so a failed or interrupted write never replaces a good file. The
// file reaches the disk before the rename and the rename before the output counts as made,
// so after a power cut the name holds the old file or the whole new one, never an empty one.
// Files.cpp holds what every system shares; FilesPosix.cpp and FilesWindows.cpp the calls
// into each operating system.
// Does not: search paths, cache, or report failures (callers word their own messages).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// What ends a directory's name in a native path: "/", and on Windows "\" as well.
extern const char* const DirectorySeparators;

// The on-disk path for a name as the program gives it ("\" separators become "/").
std::string NativePath(const std::string& fileName);

// A UTF-8 name as a std::filesystem path, and back: std::string alone would be read in
// Windows' ANSI code page.
std::filesystem::path Utf8Path(const std::string& name);
std::string PathText(const std::filesystem::path& path);

// Opens a regular file for reading; nullptr (errno set, see FileErrorText) otherwise.
std::FILE* OpenRegularFile(const std::string& fileName);

// The size in bytes of an open file; false (errno set) when the system cannot tell.
bool OpenFileSize(std::FILE* file, uint64_t& size);
// Moves the read position to offset bytes from the start, past 2 GB too.
bool SeekFile(std::FILE* file, uint64_t offset);

// Reads the whole file into bytes. False (errno set) when it cannot be opened or read.
// maxBytes guards against allocating the size of the machine for a bad path.
bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes,
                   uint64_t maxBytes = uint64_t(1) << 31);

bool FileExists(const std::string& fileName);

// Makes path (a native path) the working directory; false (errno set) when it cannot.
bool ChangeDirectory(const std::string& path);

// Why a read or write failed, from its errno: the system's words, and ours for a file that
// is not regular or is too large.
std::string FileErrorText(int error);

// An output being written: the stream, its temporary name and the name it gets when done.
struct TOutputFile {
  std::FILE* File = nullptr;
  std::string TemporaryPath;
  std::string FinalPath;
  int Slot = -1;  // where RemoveUnfinishedOutputs finds it
};

// Creates the temporary file beside path (a native path). False (errno set) when it cannot,
// or when path names something other than a regular file (a device, FIFO or directory).
// Any name the file system takes works: the temporary name is shortened to fit.
bool CreateOutputFile(const std::string& path, TOutputFile& output);
// How an output gets its final name.
enum class TFinish {
  Replace,           // replacing a file there; the directory synced after the rename
  ReplaceUnsynced,   // the same, the directory left to one SyncDirectory for many outputs
  New,               // only when nothing has the name yet (else errno EEXIST)
};
// Flushes the output to the disk, closes it and gives it its final name; on any failure
// (also writeFailed) removes it instead. False (errno set) when the final file was not made.
bool FinishOutputFile(TOutputFile& output, bool writeFailed = false,
                      TFinish finish = TFinish::Replace);
// Closes and removes an unfinished output.
void AbandonOutputFile(TOutputFile& output);
// True when an output can be made at path (one is created and removed again); errno set
// when not. Lets a long run refuse an unwritable place before it starts.
bool CanCreateOutputFile(const std::string& path);
// Removes every unfinished output of the process; safe inside a signal handler.
void RemoveUnfinishedOutputs();

// Writes bytes to path (a native path, used as given) through a temporary file;
// false (with errno set) on failure, and an existing file at path is left as it was.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes,
                    TFinish finish = TFinish::Replace);

// The system calls under the outputs, one source per system.
// Creates path for binary output, never a file that exists (errno EEXIST then), with the
// permissions a plain fopen gives. nullptr (errno set) when it cannot.
std::FILE* CreateNewFile(const std::string& path);
// False (errno EISDIR or EINVAL) when path exists and is not a regular file.
bool RegularOrAbsent(const std::string& path);
// Renames from to to, replacing a file there; false (errno set) when it cannot. On Windows
// the rename is written through to the disk before it returns.
bool RenameReplacing(const std::string& from, const std::string& to);
// Renames from to to only when nothing has that name; false (errno EEXIST then) otherwise.
bool RenameNew(const std::string& from, const std::string& to);
// What was written to file reaches the disk (fsync; FlushFileBuffers on Windows).
bool FlushToDisk(std::FILE* file);
// The entries of directory ("" for the current one) reach the disk, so that renames into it
// survive a power cut. A file system that cannot sync a directory is not an error; Windows
// cannot flush a directory at all, and there RenameReplacing writes the rename through.
void SyncDirectory(const std::string& directory);
// Cuts an open file to size bytes; its stream position is left undefined.
bool TruncateFile(std::FILE* file, uint64_t size);
// Deletes a file; safe inside a signal handler (path is a C string for that reason).
void RemoveFile(const char* path);
