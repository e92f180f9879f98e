#include "tools/datagen/DataDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/Files.h"

namespace {
using TStep = std::function<void(const std::string& step)>;

// This run's scratch directory, shared with the thread that takes the signals.
struct TScratch {
  std::string Path;   // empty when there is none (any more)
  int LockFile = -1;  // the directory, open and locked while this run lives
  // Held while the scratch directory changes role (the commit); the signal thread takes it
  // for good before it removes the directory, so no commit begins after a signal.
  std::mutex Mutex;
};
TScratch scratch;

constexpr uint64_t MaxRecordBytes = 1 << 16;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// lstat: a link is looked at, never followed.
bool Look(const std::string& path, struct stat& info) { return lstat(path.c_str(), &info) == 0; }

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string ScratchPrefix(const TDataTarget& target) { return "." + BaseOf(target.Path) + ".new-"; }

// Names in a directory, "." and ".." left out; throws when it cannot be read.
std::vector<std::string> Entries(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (!dir) Fail("cannot read " + directory);
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The root of a mount: statx says so where the kernel knows (bind mounts too); elsewhere a
// device other than its parent's.
bool IsMountPoint(const std::string& path) {
  if (path == "/") return true;
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0 &&
      (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
    return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  struct stat self {}, parent {};
  return Look(path, self) && stat(ParentOf(path).c_str(), &parent) == 0 && self.st_dev != parent.st_dev;
}

// Entries are looked at, never followed: a link to a directory elsewhere loses only itself.
void RemoveTree(const std::string& path, const TStep& removed = {}) {
  struct stat info {};
  if (!Look(path, info)) return;
  if (S_ISDIR(info.st_mode)) {
    std::vector<std::string> names;
    try {
      names = Entries(path);
    } catch (const std::runtime_error&) {
    }
    for (const std::string& name : names) RemoveTree(path + "/" + name, removed);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
  if (removed) removed(path);
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
  return set;
}

// The signal thread: removes the scratch directory, then ends the process by the signal, as
// if it had never been caught.
void TakeSignals() {
  const sigset_t set = StopSignals();
  int number = 0;
  while (sigwait(&set, &number) != 0) {
  }
  scratch.Mutex.lock();
  // The generator may add a file while the tree goes: a few passes.
  struct stat info {};
  for (int pass = 0; pass < 20 && !scratch.Path.empty() && Look(scratch.Path, info); ++pass) RemoveTree(scratch.Path);
  std::signal(number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
  _exit(128 + number);
}

// The directory's owner and permissions on a copy of it (ownership only where allowed).
void TakeOwnerAndMode(const struct stat& from, const std::string& to) {
  // Where the owner cannot be given away (not root), the copy stays ours.
  const bool otherOwner = from.st_uid != geteuid() || from.st_gid != getegid();
  if (otherOwner && lchown(to.c_str(), from.st_uid, from.st_gid) != 0) errno = 0;
  chmod(to.c_str(), from.st_mode & 07777);
}

// Puts what is at from (in the target) at to (in the scratch directory): a hard link for
// anything but a directory, which is made anew, filled the same way and given from's mode.
void Carry(const std::string& from, const std::string& to, const std::string& name, const TStep& stepDone) {
  struct stat info {};
  if (!Look(from, info)) Fail("cannot keep " + from);
  if (S_ISDIR(info.st_mode)) {
    if (IsMountPoint(from)) throw std::runtime_error("cannot keep " + from + ": it is a mount point");
    if (mkdir(to.c_str(), 0700) != 0) Fail("cannot keep " + from + " in the new data");
    for (const std::string& entry : Entries(from)) Carry(from + "/" + entry, to + "/" + entry, name + "/" + entry, stepDone);
    TakeOwnerAndMode(info, to);
  } else if (link(from.c_str(), to.c_str()) != 0) {
    Fail("cannot keep " + from + " in the new data");
  }
  if (stepDone) stepDone("keep " + name);
}

// What the last run wrote: name -> fingerprint of its bytes.
struct TRecord {
  bool Present = false;  // a record was there and could be read
  std::map<std::string, uint64_t> Files;
};

// FNV-1a: enough to tell whether a file still holds the bytes the generator wrote.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

TRecord ReadRecord(const TDataTarget& target) {
  TRecord record;
  const std::string path = target.Path + "/" + RecordName;
  struct stat info {};
  if (!Look(path, info)) return record;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, MaxRecordBytes)) {
    const std::string reason = errno == EFBIG ? "larger than 64 KiB" : FileErrorText(errno);
    std::fprintf(stderr,
                 "kivera-datagen: %s cannot be read (%s): every file whose bytes differ from the "
                 "generated ones is kept\n",
                 (target.Given + "/" + RecordName).c_str(), reason.c_str());
    return record;
  }
  record.Present = true;
  const std::string text(bytes.begin(), bytes.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t space = line.find(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
    record.Files[line.substr(space + 1)] = std::strtoull(line.substr(0, space).c_str(), nullptr, 16);
  }
  return record;
}

void WriteRecord(const std::string& directory, const std::map<std::string, uint64_t>& files) {
  std::string text =
      "# kivera-datagen: what it wrote last (FNV-1a 64 of the bytes, name).\n"
      "# A file whose bytes differ was changed by hand and is never overwritten.\n";
  for (const auto& [name, hash] : files) {
    char line[32];
    std::snprintf(line, sizeof line, "%016llx ", static_cast<unsigned long long>(hash));
    text += line + name + "\n";
  }
  const std::string path = directory + "/" + RecordName;
  if (!WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) Fail("cannot write " + path);
}

// The bytes of a regular file of at most MaxComparedFileBytes; false for anything else,
// which cannot be a file the generator wrote.
bool ReadComparable(const std::string& path, std::vector<uint8_t>& bytes) {
  struct stat info {};
  return Look(path, info) && S_ISREG(info.st_mode) && ReadFileBytes(path, bytes, MaxComparedFileBytes);
}

// Why the target's file at name stays instead of the new one; "" when the new one replaces it.
std::string ReasonToKeep(const std::string& path, const std::vector<uint8_t>& made, const TRecord& record,
                         const std::string& name) {
  struct stat info {};
  if (!Look(path, info)) return "";
  if (!S_ISREG(info.st_mode)) return "it is not a regular file, so not one the generator wrote";
  std::vector<uint8_t> existing;
  if (!ReadComparable(path, existing)) return "it is larger than any file the generator writes";
  if (existing == made) return "";
  const auto known = record.Files.find(name);
  if (known != record.Files.end() && known->second == Fingerprint(existing)) return "";
  if (known != record.Files.end()) return "it was changed after it was generated";
  return std::string("its bytes differ from the generated ones and ") +
         (record.Present ? "the record (.generated) does not list it" : "there is no record (.generated) of a run");
}

// Carries every entry of target/prefix that is not the generator's into the scratch directory.
void CarryOthers(const std::string& target, const std::string& prefix, const std::set<std::string>& own,
                 const TStep& stepDone) {
  for (const std::string& entry : Entries(target + "/" + prefix)) {
    const std::string name = prefix + entry;
    if (own.count(name) || name == RecordName) continue;
    if (name == "overlays") {
      CarryOthers(target, "overlays/", own, stepDone);
      continue;
    }
    Carry(target + "/" + name, scratch.Path + "/" + name, name, stepDone);
  }
}

// Counts the entries under target/prefix that are not the generator's, refusing mount points.
void Survey(const std::string& target, const std::string& prefix, const std::set<std::string>& own, size_t& count) {
  for (const std::string& entry : Entries(target + "/" + prefix)) {
    const std::string name = prefix + entry, path = target + "/" + name;
    struct stat info {};
    if (!Look(path, info)) continue;
    const bool directory = S_ISDIR(info.st_mode);
    if (name == "overlays" && !directory)
      throw std::runtime_error(path + " is not a directory; the generated overlays go there");
    if (directory && IsMountPoint(path))
      throw std::runtime_error(path + " is a mount point inside the data directory, which is replaced whole; "
                                      "move it out first");
    if (name != "overlays" && name != RecordName && !(own.count(name) && !directory) && ++count > MaxCarriedEntries)
      throw std::runtime_error(target + " holds more than " + std::to_string(MaxCarriedEntries) +
                               " entries that are not the generator's; give the data a directory of its own");
    if (directory) Survey(target, name + "/", own, count);
  }
}
}  // namespace

TDataTarget CheckDataTarget(const std::string& path, const std::vector<std::string>& names) {
  TDataTarget target;
  target.Given = target.Path = path;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) Fail("cannot look at " + path);
    if (Look(path, info)) throw std::runtime_error(path + " is a link to nothing");
    return target;
  }
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error(path + " exists and is not a directory");
  // The scratch directory goes beside the directory itself, not beside a link to it.
  char* real = realpath(path.c_str(), nullptr);
  if (!real) Fail("cannot look at " + path);
  target.Path = real;
  std::free(real);
  target.Exists = true;
  if (IsMountPoint(target.Path))
    throw std::runtime_error(path + " is a mount point: the data directory is replaced whole, which cannot be done "
                                    "across file systems; generate into a directory inside it");
  size_t count = 0;
  Survey(target.Path, "", std::set<std::string>(names.begin(), names.end()), count);
  return target;
}

void RemoveLeftoverScratch(const TDataTarget& target) {
  const std::string parent = ParentOf(target.Path), prefix = ScratchPrefix(target);
  std::vector<std::string> entries;
  try {
    entries = Entries(parent);
  } catch (const std::runtime_error&) {
    return;
  }
  for (const std::string& entry : entries) {
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = parent + "/" + entry;
    struct stat info {};
    if (!Look(path, info) || !S_ISDIR(info.st_mode)) continue;
    // A running generator holds a lock on its own; a killed one's lock went with it.
    const int lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock < 0) continue;
    if (flock(lock, LOCK_EX | LOCK_NB) == 0) RemoveTree(path);
    close(lock);
  }
}

std::string BeginScratch(const TDataTarget& target) {
  std::string path = ParentOf(target.Path) + "/" + ScratchPrefix(target) + "XXXXXX";
  // Blocked here, and so in every thread started later: only the signal thread takes them.
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  if (!mkdtemp(path.data())) {
    const int error = errno;
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    errno = error;
    Fail("cannot create a directory beside " + target.Path);
  }
  {
    std::lock_guard<std::mutex> hold(scratch.Mutex);
    scratch.Path = path;
  }
  std::thread(TakeSignals).detach();
  scratch.LockFile = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (scratch.LockFile < 0 || flock(scratch.LockFile, LOCK_EX) != 0) Fail("cannot lock " + path);
  const mode_t mask = umask(0);
  umask(mask);
  // mkdtemp's 0700 would otherwise become a new target's.
  chmod(path.c_str(), 0777 & ~mask);
  const std::string overlays = path + "/overlays";
  if (mkdir(overlays.c_str(), 0777) != 0) Fail("cannot create " + overlays);
  if (target.Exists) {
    // Found out now rather than after the whole set is made.
    const std::string probe = path + "/.exchange-probe";
    if (mkdir(probe.c_str(), 0700) != 0) Fail("cannot create " + probe);
    const bool exchanged = renameat2(AT_FDCWD, overlays.c_str(), AT_FDCWD, probe.c_str(), RENAME_EXCHANGE) == 0;
    const int error = errno;
    rmdir(probe.c_str());
    if (!exchanged) {
      errno = error;
      Fail("cannot replace " + target.Path + " whole: its file system cannot exchange two directories (renameat2)");
    }
  }
  return path;
}

void AbandonScratch() {
  std::lock_guard<std::mutex> hold(scratch.Mutex);
  if (!scratch.Path.empty()) RemoveTree(scratch.Path);
  scratch.Path.clear();
}

void CommitScratch(const TDataTarget& target, const std::vector<std::string>& names, const TStep& stepDone) {
  std::lock_guard<std::mutex> hold(scratch.Mutex);
  const std::string& path = scratch.Path;
  const TRecord record = target.Exists ? ReadRecord(target) : TRecord{};
  std::map<std::string, uint64_t> written;
  for (const std::string& name : names) {
    std::vector<uint8_t> made;
    if (!ReadComparable(path + "/" + name, made)) Fail("cannot read back " + path + "/" + name);
    written[name] = Fingerprint(made);
    if (!target.Exists) continue;
    const std::string existing = target.Path + "/" + name;
    const std::string reason = ReasonToKeep(existing, made, record, name);
    const std::string shown = target.Given + "/" + name;
    if (reason.empty()) continue;
    if (unlink((path + "/" + name).c_str()) != 0) Fail("cannot remove " + path + "/" + name);
    Carry(existing, path + "/" + name, name, stepDone);
    // Newer than the generator, so the build does not run it again for this file.
    utimensat(AT_FDCWD, existing.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    const auto known = record.Files.find(name);
    if (known != record.Files.end())
      written[name] = known->second;
    else
      written.erase(name);
    std::fprintf(stderr, "kivera-datagen: left %s as it is: %s (delete it to get the generated one back)\n",
                 shown.c_str(), reason.c_str());
  }
  if (target.Exists) CarryOthers(target.Path, "", std::set<std::string>(names.begin(), names.end()), stepDone);
  WriteRecord(path, written);
  if (stepDone) stepDone("record");

  if (!target.Exists) {
    // Where the file system cannot refuse to replace, a plain rename after a last look.
    struct stat info {};
    const bool moved = renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.Path.c_str(), RENAME_NOREPLACE) == 0 ||
                       (errno == EINVAL && !Look(target.Path, info) && std::rename(path.c_str(), target.Path.c_str()) == 0);
    if (!moved) Fail("cannot move the data to " + target.Path);
    SyncDirectory(ParentOf(target.Path));  // the move survives a power cut
    if (stepDone) stepDone("move");
  } else {
    struct stat info {};
    if (Look(target.Path, info)) TakeOwnerAndMode(info, path);
    if (Look(target.Path + "/overlays", info) && S_ISDIR(info.st_mode)) TakeOwnerAndMode(info, path + "/overlays");
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.Path.c_str(), RENAME_EXCHANGE) != 0)
      Fail("cannot put the new data in place of " + target.Path);
    SyncDirectory(ParentOf(target.Path));  // the swap survives a power cut
    if (stepDone) stepDone("swap");
    // The old set, under the scratch name now.
    const std::string old = path;
    RemoveTree(old, [&](const std::string& removed) {
      if (stepDone) stepDone("remove old" + removed.substr(old.size()));
    });
  }
  scratch.Path.clear();
  close(scratch.LockFile);
  scratch.LockFile = -1;
}
