// DataDirectory: a generated set replaces the one in a data directory whole.
//
//   TDataTarget target = CheckDataTarget(dir, names);   // before anything is generated
//   RemoveLeftoverScratch(target);
//   std::string scratch = BeginScratch(target);          // before any thread starts
//   ... write every file of names into scratch ...
//   CommitScratch(target, names);                         // or AbandonScratch() on failure
//
// The new set is written into a scratch directory beside the target (".NAME.new-XXXXXX", on
// the same file system), completed there with what the target holds that must stay (files
// changed by hand, anything that is not the generator's), and exchanged with the target in
// one rename (renameat2 RENAME_EXCHANGE): whenever the process is killed, the target holds
// the old set whole or the new set whole. The old set, now under the scratch name, is then
// removed. Kept files are carried over as hard links, so nothing is copied.
// A file is the generator's own when the record (".generated") lists its bytes, and then it
// is replaced; a file whose bytes differ from the new ones is kept when the record says it
// changed, does not list it, or is missing or unreadable. Only regular files are read, each
// bounded by its size before a byte is read; a link, FIFO or directory under a generated
// name is kept as it is.
// SIGINT, SIGTERM and SIGHUP remove this run's scratch directory and end the process by that
// signal; a killed run's scratch directory is removed by the next run into the same target.
// Does not: generate anything, flush files to disk, or work across file systems (a target
// that is a mount point, or on a file system that cannot exchange directories, is refused
// before anything is generated).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TDataTarget {
  std::string Given;    // as the command line named it, for messages
  std::string Path;     // the data directory, symbolic links resolved when it exists
  bool Exists = false;  // false: the new set is renamed to Path, which must not appear meanwhile
};

// Entries the target may hold besides the generator's files, all carried into the new set;
// more means the target is not a data directory of its own.
constexpr size_t MaxCarriedEntries = 1000;
// The largest file read to compare with a generated one: no output comes near.
constexpr uint64_t MaxComparedFileBytes = uint64_t(64) << 20;
// The record of what the last run wrote.
constexpr const char* RecordName = ".generated";

// Checks that path can be replaced whole; throws std::runtime_error with the reason: it
// exists and is not a directory, it is a mount point (or holds one), or it holds more than
// MaxCarriedEntries entries besides names (relative paths such as "overlays/creds.tga").
TDataTarget CheckDataTarget(const std::string& path, const std::vector<std::string>& names);

// Removes the scratch directories of earlier runs into target that were killed; a running
// one's (locked) is left alone.
void RemoveLeftoverScratch(const TDataTarget& target);

// Creates this run's scratch directory beside the target, with overlays/ in it, locks it, and
// from then on removes it on SIGINT, SIGTERM or SIGHUP (taken by a thread of this unit, so
// call it before starting any thread). Throws std::runtime_error when it cannot, or when the
// file system cannot exchange two directories. Returns the scratch directory's path.
std::string BeginScratch(const TDataTarget& target);

// Removes the scratch directory after a failure.
void AbandonScratch();

// Completes the scratch directory (every file of names written) with what must stay of the
// target, writes the record and puts the new set in place; says on stderr which files were
// kept. stepDone, when given, is called after each change on disk with what it was (tests
// stop the process there). Throws std::runtime_error, with the target as it was, when the
// new set cannot be put in place.
void CommitScratch(const TDataTarget& target, const std::vector<std::string>& names,
                   const std::function<void(const std::string& step)>& stepDone = {});
