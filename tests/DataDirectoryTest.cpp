// How the generator's new set replaces a data directory: whole at every moment of a kill,
// files changed by hand kept (with or without a record), scratch directories of killed runs
// removed, places it cannot replace whole refused. Each run happens in a child process, as
// the unit takes the process's signals; small sets of a few bytes stand in for the data.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/TestSupport.h"
#include "tools/datagen/DataDirectory.h"

namespace fs = std::filesystem;

namespace {
const std::vector<std::string> Names = {"a.jpg", "b.3ds", "music.snc", "overlays/c.tga", "overlays/d.tga"};

std::string Text(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs body in a child process, its stderr into errPath; the wait status.
int InChild(const std::function<void()>& body, const std::string& errPath) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(err, 2);
    try {
      body();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "failed: %s\n", error.what());
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// One generator run into target writing "<label> NAME" for every name, as the generator does
// (scratch, files, commit); step is called after each change on disk.
void GeneratorRun(const std::string& target, const std::string& label, const std::function<void(const std::string&)>& step = {}) {
  const TDataTarget place = CheckDataTarget(target, Names);
  RemoveLeftoverScratch(place);
  const std::string scratch = BeginScratch(place);
  try {
    for (const std::string& name : Names) {
      const std::string text = label + " " + name;
      if (!WriteFileBytes(scratch + "/" + name, std::vector<uint8_t>(text.begin(), text.end())))
        throw std::runtime_error("cannot write " + name);
      if (step) step("write " + name);
    }
    CommitScratch(place, Names, step);
  } catch (...) {
    AbandonScratch();  // waits for good when a signal is being taken: the process ends by it
    throw;
  }
}

// Scratch directories beside target, of this run or another.
std::vector<std::string> Scratches(const std::string& target) {
  std::vector<std::string> found;
  const std::string prefix = "." + fs::path(target).filename().string() + ".new-";
  for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().filename());
  return found;
}

// The target after a first run made it and a person retimed music.snc and added files.
struct TOldSet {
  TTempDir dir;
  std::string target = dir / "data";
  TOldSet() {
    EXPECT_EQ(InChild([&] { GeneratorRun(target, "old"); }, dir / "err.txt"), 0) << Text(dir / "err.txt");
    WriteText(target + "/music.snc", "retimed by hand");
    WriteText(target + "/mine.txt", "mine");
    fs::create_directories(target + "/notes/deep");
    WriteText(target + "/notes/deep/a.txt", "a note");
    WriteText(target + "/overlays/extra.tga", "my overlay");
    fs::create_directory_symlink(dir.Path(), target + "/outside");  // removing the old set must not follow it
    WriteText(dir / "outside-file.txt", "outside");
  }
};

// "old", "new" or what mixes them.
std::string SetIn(const std::string& target) {
  std::map<std::string, std::string> expected = {{"music.snc", "retimed by hand"},
                                                 {"mine.txt", "mine"},
                                                 {"notes/deep/a.txt", "a note"},
                                                 {"overlays/extra.tga", "my overlay"},
                                                 {"outside/outside-file.txt", "outside"}};
  std::string kind;
  for (const std::string& name : Names) {
    const std::string path = target + "/" + name;
    if (!fs::exists(path)) return "no " + name;
    const std::string text = Text(path);
    if (name == "music.snc") {
      if (text != expected[name]) return "music.snc overwritten";
      continue;
    }
    const std::string label = text.substr(0, text.find(' '));
    if (text != label + " " + name || (!kind.empty() && label != kind)) return "mixed at " + name;
    kind = label;
  }
  for (const auto& [name, text] : expected)
    if (!fs::exists(target + "/" + name) || Text(target + "/" + name) != text) return "lost " + name;
  return kind;
}
}  // namespace

// The generator stopped after every change it makes on disk, by each signal that can end
// it: the target holds the old set or the new one whole, with the retimed file and the
// person's own files; a signal it can take leaves no scratch directory, and after SIGKILL
// the next run removes it.
TEST(DataDirectory, KilledAtAnyMomentLeavesTheOldSetOrTheNewSetWhole) {
  int moments = 0;
  for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
    bool sawOld = false, sawNew = false;
    for (int stopAt = 1;; ++stopAt) {
      SCOPED_TRACE("signal " + std::to_string(signal) + " at step " + std::to_string(stopAt));
      TOldSet old;
      int step = 0;
      std::string stoppedAfter = "(ran to the end)";
      const int status = InChild(
          [&] {
            GeneratorRun(old.target, "new", [&](const std::string& what) {
              if (++step == stopAt) {
                std::fprintf(stderr, "stopped after: %s\n", what.c_str());
                kill(getpid(), signal);
              }
            });
          },
          old.dir / "err.txt");
      const std::string err = Text(old.dir / "err.txt");
      const bool ranToTheEnd = WIFEXITED(status) && WEXITSTATUS(status) == 0 && err.find("stopped after") == std::string::npos;
      if (!ranToTheEnd) {
        ++moments;
        stoppedAfter = err;
      }
      const std::string set = SetIn(old.target);
      EXPECT_TRUE(set == "old" || set == "new") << set << "; " << stoppedAfter;
      sawOld = sawOld || set == "old";
      sawNew = sawNew || set == "new";
      EXPECT_EQ(Text(old.dir / "outside-file.txt"), "outside");
      if (signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(status) || ranToTheEnd);
        TDataTarget target;
        target.Given = target.Path = old.target;
        RemoveLeftoverScratch(target);  // as the next run does first
      } else if (!ranToTheEnd) {
        // Taken during the commit, the signal waits for it; either way the process ends.
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal) || WIFEXITED(status)) << status;
      }
      EXPECT_EQ(Scratches(old.target), std::vector<std::string>{});
      EXPECT_EQ(SetIn(old.target), set);
      if (ranToTheEnd || testing::Test::HasFailure()) break;
    }
    // SIGKILL ends it at the very step, so the moments reach both sides of the swap. A
    // signal it takes is handled by a thread of its own, which under load may act only
    // after the swap: then every moment shows the new set, whole, which is as good.
    if (signal == SIGKILL) {
      EXPECT_TRUE(sawOld && sawNew) << "signal " << signal;
    }
  }
  // Five files written, then the kept and carried files, the record, the swap and the
  // removal of the old set's entries: each a moment, for each signal.
  EXPECT_GE(moments, 3 * 20);
  RecordProperty("moments", moments);
  std::printf("killed at %d moments\n", moments);
}

// Whether a file in the target stays or the new one replaces it, with the record as the last
// run left it, without one, or with one that cannot be read; nothing is read without bound.
TEST(DataDirectory, AFileStaysWhenItsBytesDifferAndNoRecordSaysTheGeneratorWroteThem) {
  enum class TRecordState { AsLeft, Missing, Fifo, LinkToDevZero, Sparse2GB, WithoutTheName };
  enum class TFile { Same, Different, OldGenerated, Fifo, Link };
  const struct {
    const char* what;
    TRecordState record;
    TFile file;
    bool kept;
    const char* message;  // part of the stderr line; "" when none is expected
  } cases[] = {
      {"generated before, record as left", TRecordState::AsLeft, TFile::OldGenerated, false, ""},
      {"changed by hand, record as left", TRecordState::AsLeft, TFile::Different, true,
       "left {target}/a.jpg as it is: it was changed after it was generated"},
      {"same bytes, no record", TRecordState::Missing, TFile::Same, false, ""},
      {"generated before, no record", TRecordState::Missing, TFile::OldGenerated, true,
       "left {target}/a.jpg as it is: its bytes differ from the generated ones and there is no record"},
      {"changed by hand, no record", TRecordState::Missing, TFile::Different, true, "there is no record (.generated)"},
      {"record without the file", TRecordState::WithoutTheName, TFile::OldGenerated, true,
       "the record (.generated) does not list it"},
      {"record a FIFO", TRecordState::Fifo, TFile::OldGenerated, true,
       "{target}/.generated cannot be read (not a regular file)"},
      {"record a link to /dev/zero", TRecordState::LinkToDevZero, TFile::OldGenerated, true,
       "{target}/.generated cannot be read (not a regular file)"},
      {"record a 2 GB sparse file", TRecordState::Sparse2GB, TFile::OldGenerated, true,
       "{target}/.generated cannot be read (larger than 64 KiB)"},
      {"a FIFO under the name", TRecordState::AsLeft, TFile::Fifo, true, "it is not a regular file"},
      {"a link under the name", TRecordState::AsLeft, TFile::Link, true, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir dir;
    const std::string target = dir / "data", file = target + "/a.jpg", record = target + "/.generated";
    ASSERT_EQ(InChild([&] { GeneratorRun(target, "old"); }, dir / "err.txt"), 0) << Text(dir / "err.txt");
    switch (c.file) {
      case TFile::Same: WriteText(file, "new a.jpg"); break;
      case TFile::Different: WriteText(file, "by hand"); break;
      case TFile::OldGenerated: break;
      case TFile::Fifo: fs::remove(file), mkfifo(file.c_str(), 0644); break;
      case TFile::Link: fs::remove(file), fs::create_symlink("/dev/zero", file); break;
    }
    switch (c.record) {
      case TRecordState::AsLeft: break;
      case TRecordState::Missing: fs::remove(record); break;
      case TRecordState::Fifo: fs::remove(record), mkfifo(record.c_str(), 0644); break;
      case TRecordState::LinkToDevZero: fs::remove(record), fs::create_symlink("/dev/zero", record); break;
      case TRecordState::Sparse2GB: fs::resize_file(record, uintmax_t(2) << 30); break;
      case TRecordState::WithoutTheName: {
        std::string text = Text(record);
        const size_t at = text.find(" a.jpg\n");
        text.erase(text.rfind('\n', at) + 1, at + 7 - text.rfind('\n', at) - 1);
        WriteText(record, text);
        break;
      }
    }
    const fs::file_status before = fs::symlink_status(file);
    const std::string oldText = c.file == TFile::Fifo || c.file == TFile::Link ? "" : Text(file);
    const int status = InChild([&] { GeneratorRun(target, "new"); }, dir / "err.txt");
    const std::string err = Text(dir / "err.txt");
    ASSERT_EQ(status, 0) << err;
    EXPECT_EQ(fs::symlink_status(file).type(), c.kept ? before.type() : fs::file_type::regular);
    if (c.kept && oldText != "") {
      EXPECT_EQ(Text(file), oldText);
    }
    if (!c.kept) {
      EXPECT_EQ(Text(file), "new a.jpg");
    }
    // The other files, as the last run left them, follow the same rule.
    const bool recordUsable = c.record == TRecordState::AsLeft || c.record == TRecordState::WithoutTheName;
    EXPECT_EQ(Text(target + "/b.3ds"), recordUsable ? "new b.3ds" : "old b.3ds");
    std::string message = c.message;
    if (const size_t at = message.find("{target}"); at != std::string::npos) message.replace(at, 8, target);
    if (message.empty())
      EXPECT_EQ(err.find("/a.jpg"), std::string::npos) << err;
    else
      EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(fs::symlink_status(record).type(), fs::file_type::regular) << "a new record, readable";
  }
}

TEST(DataDirectory, LeftoverScratchOfAKilledRunGoesAndARunningOnesStays) {
  TTempDir dir;
  const std::string target = dir / "data";
  fs::create_directories(target);
  for (const char* name : {".data.new-Killed", ".data.new-Living", ".other.new-Killed"}) {
    fs::create_directories(dir / (std::string(name) + "/overlays"));
    WriteText(dir / (std::string(name) + "/overlays/x.tga"), "half a set");
  }
  WriteText(dir / ".data.new-AFile1", "not a directory");
  fs::create_directories(dir / "elsewhere");
  WriteText(dir / "elsewhere/kept.txt", "kept");
  fs::create_directory_symlink(dir / "elsewhere", dir / ".data.new-ALink1");
  const int living = open((dir / ".data.new-Living").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(living, 0);
  ASSERT_EQ(flock(living, LOCK_EX), 0);

  RemoveLeftoverScratch(CheckDataTarget(target, Names));
  close(living);
  EXPECT_FALSE(fs::exists(dir / ".data.new-Killed"));
  EXPECT_TRUE(fs::exists(dir / ".data.new-Living/overlays/x.tga")) << "a running generator's";
  EXPECT_TRUE(fs::exists(dir / ".other.new-Killed/overlays/x.tga")) << "another target's";
  EXPECT_TRUE(fs::exists(dir / ".data.new-AFile1"));
  EXPECT_TRUE(fs::is_symlink(dir / ".data.new-ALink1"));
  EXPECT_EQ(Text(dir / "elsewhere/kept.txt"), "kept");
}

TEST(DataDirectory, PlacesThatCannotBeReplacedWholeAreRefusedBeforehand) {
  TTempDir dir;
  WriteText(dir / "file", "a file");
  fs::create_directories(dir / "overlays-file");
  WriteText(dir / "overlays-file/overlays", "a file where the overlays go");
  fs::create_directories(dir / "crowded");
  for (size_t i = 0; i <= MaxCarriedEntries; ++i) WriteText(dir / ("crowded/" + std::to_string(i)), "");
  fs::create_directories(dir / "enough");
  for (size_t i = 0; i < MaxCarriedEntries; ++i) WriteText(dir / ("enough/" + std::to_string(i)), "");
  const struct {
    std::string path;
    const char* problem;  // "" when it can be replaced
  } cases[] = {
      {dir / "file", "exists and is not a directory"},
      {dir / "overlays-file", "overlays is not a directory"},
      {dir / "crowded", "holds more than 1000 entries that are not the generator's"},
      {dir / "enough", ""},
      {dir / "new", ""},
      {"/", "is a mount point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string problem;
    try {
      CheckDataTarget(c.path, Names);
    } catch (const std::runtime_error& error) {
      problem = error.what();
    }
    if (*c.problem == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}
