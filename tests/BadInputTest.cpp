// The real program against damaged copies of the generated data, one row per case: every
// file it reads either loads or is refused with its own message, and the program ends the
// way its start-up defines, in bounded time, without a crash or a sanitizer report.
//
// Picture, model and sync rows run offline (--screenshot at 0.2 s: start-up, 7 frames,
// exit); music rows run live with Escape held (start-up with sound, one frame), because
// offline runs never load the music.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Process.h"
#include "tests/TestSupport.h"
#include "tests/ToneFixture.h"

namespace fs = std::filesystem;

namespace {

// The slowest row seen takes a few seconds under ASan; anything near this is a hang.
constexpr double ExitBoundSeconds = 90;

enum class TDamage {
  Missing,
  Truncated,     // the first half of the file
  WrongFormat,   // the bytes of a file of another kind under this name
  SizeBelowSix,  // the first sub-chunk's size field says 3
  SizePastEnd,   // the first sub-chunk's size field runs far past its parent
  Empty,
  Short,         // 100 bytes: the first 25 part end times
  NotAscending,  // the part table's end times in reverse order
  NotMp3,
  NoDataDir,
  DataDirIsFile,  // --data names a regular file
  Fifo,           // a named pipe with no writer: opening it for reading would block
  Directory,
  ScanBomb,       // a JPEG of 200 scans (fuzz/regressions/jpeg)
  LastPartCut,    // the part table's eighth end time made the closing 0.0
  Sparse2000MB,   // the file's bytes, then a hole up to 2000 MB (no disk used)
};

enum class TOutcome {
  RunsOn,          // exit 0, a frame written; refused pictures are drawn as NoTexture
  RunsSilent,      // exit 0 with one frame drawn and no music
  StopsWithError,  // the message, then a non-zero exit
};

struct TBadInputCase {
  std::string name;     // test name
  std::string file;     // as the program names it ("overlays\scene.tga"); empty for NoDataDir
  TDamage damage;
  TOutcome outcome;
  std::string message;  // the exact stderr line
  bool prefixOnly = false;  // message is the start of the line
};

std::ostream& operator<<(std::ostream& out, const TBadInputCase& row) { return out << row.name; }

std::string DiskName(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// A test name from a file name: letters and digits, the rest dropped.
std::string Identifier(const std::string& text) {
  std::string id;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c))) id += c;
  return id;
}

std::vector<TBadInputCase> PictureRows() {
  const char* pictures[] = {
      "white.jpg",  "black.jpg",  "sparking.jpg", "greets.jpg",         "cen.jpg",
      "sb.jpg",     "sky.jpg",    "scene.jpg",    "born.jpg",           "redcross.jpg",
      "flush.jpg",  "lava.jpg",   "overlays\\creds.tga", "overlays\\stand.jpg",
      "overlays\\centrifuge.tga", "overlays\\scene.tga", "overlays\\metaballs.tga",
      "overlays\\final.jpg"};
  std::vector<TBadInputCase> rows;
  for (const std::string name : pictures) {
    const bool tga = name.ends_with(".tga");
    const std::string quoted = "\"" + name + "\"";
    const std::string missing = tga ? "TGA Texture: File not found  - " + name
                                    : "BMP Unit: Couldn't load JPG - " + quoted;
    const std::string unreadable = tga ? "TGA File Error: Couldn't read file " + quoted + "."
                                       : "BMP Unit: Couldn't load JPG - " + quoted;
    const std::string wrongFormat =
        tga ? "TGA File Error: Couldn't load " + quoted + ". Only 24 and 32bit TGA supported."
            : "BMP Unit: Couldn't load JPG - " + quoted;
    const std::string id = Identifier(name);
    rows.push_back({id + "Missing", name, TDamage::Missing, TOutcome::RunsOn, missing});
    rows.push_back({id + "Truncated", name, TDamage::Truncated, TOutcome::RunsOn, unreadable});
    rows.push_back(
        {id + "WrongFormat", name, TDamage::WrongFormat, TOutcome::RunsOn, wrongFormat});
  }
  // Names that exist but are not pictures: said to be unreadable, not missing, at once.
  for (const TDamage damage : {TDamage::Fifo, TDamage::Directory}) {
    const char* kind = damage == TDamage::Fifo ? "Fifo" : "Directory";
    rows.push_back({std::string("scenetga") + kind, "overlays\\scene.tga", damage, TOutcome::RunsOn,
                    "TGA File Error: Couldn't read file \"overlays\\scene.tga\"."});
    rows.push_back({std::string("whitejpg") + kind, "white.jpg", damage, TOutcome::RunsOn,
                    "BMP Unit: Couldn't load JPG - \"white.jpg\""});
  }
  rows.push_back({"whitejpgScanBomb", "white.jpg", TDamage::ScanBomb, TOutcome::RunsOn,
                  "BMP Unit: Couldn't load JPG - \"white.jpg\""});
  return rows;
}

// Model messages name the file as the scene passes it, then the reader's own words;
// {size} is the generated file's length and {half} the truncated one's.
std::vector<TBadInputCase> ModelRows() {
  std::vector<TBadInputCase> rows;
  for (const std::string name : {"gridroom.3ds", "geo.3ds", "centrifuge.3ds", "glowball.3ds"}) {
    const std::string prefix = "Error: Model \"" + name + "\" not loaded: ";
    const std::string id = Identifier(name);
    rows.push_back({id + "Missing", name, TDamage::Missing, TOutcome::StopsWithError,
                    prefix + "Cannot open file " + name});
    rows.push_back({id + "Truncated", name, TDamage::Truncated, TOutcome::StopsWithError,
                    prefix + "Chunk 0x4D4D at offset 0 of size {size} runs past the end of "
                             "the file ({half} bytes)"});
    rows.push_back({id + "SizeBelowSix", name, TDamage::SizeBelowSix, TOutcome::StopsWithError,
                    prefix + "Chunk 0x0002 at offset 6 has size 3, less than its header"});
    rows.push_back({id + "SizePastEnd", name, TDamage::SizePastEnd, TOutcome::StopsWithError,
                    prefix + "Chunk 0x0002 at offset 6 of size 2147483632 runs past the end "
                             "of Chunk 0x4D4D at offset 0 (offset {size})"});
  }
  rows.push_back({"geo3dsFifo", "geo.3ds", TDamage::Fifo, TOutcome::StopsWithError,
                  "Error: Model \"geo.3ds\" not loaded: Cannot open file geo.3ds"});
  // Refused by its size before a byte is read.
  rows.push_back({"geo3dsSparse2000MB", "geo.3ds", TDamage::Sparse2000MB, TOutcome::StopsWithError,
                  "Error: Model \"geo.3ds\" not loaded: File geo.3ds is larger than 32 MiB, the "
                  "most a model may be"});
  return rows;
}

std::vector<TBadInputCase> SyncMusicAndDataRows() {
  return {
      {"MusicSncMissing", "music.snc", TDamage::Missing, TOutcome::StopsWithError,
       "Error: Cannot open file music.snc"},
      // A track the demo could not play to its end is refused at start-up.
      {"MusicSncEmpty", "music.snc", TDamage::Empty, TOutcome::StopsWithError,
       "Sync: [music.snc] it is 0 bytes, not 1616"},
      {"MusicSncShort", "music.snc", TDamage::Short, TOutcome::StopsWithError,
       "Sync: [music.snc] it is 100 bytes, not 1616"},
      {"MusicSncNotAscending", "music.snc", TDamage::NotAscending, TOutcome::StopsWithError,
       "Sync: [music.snc] parts: time 2 (", true},
      {"MusicSncSevenParts", "music.snc", TDamage::LastPartCut, TOutcome::StopsWithError,
       "Sync: [music.snc] parts: 7 end times, not 8 (one for each of parts 0 to 7)"},
      {"MusicSncSparse2000MB", "music.snc", TDamage::Sparse2000MB, TOutcome::StopsWithError,
       "Sync: [music.snc] it is larger than 1616 bytes"},
      {"MusicMp3Missing", "music.mp3", TDamage::Missing, TOutcome::RunsSilent,
       "SoundOutput: [music.mp3] cannot open"},
      {"MusicMp3NotMp3", "music.mp3", TDamage::NotMp3, TOutcome::RunsSilent,
       "SoundOutput: [music.mp3] ", true},
      {"MusicSncFifo", "music.snc", TDamage::Fifo, TOutcome::StopsWithError,
       "Error: Cannot open file music.snc"},
      {"MusicMp3Fifo", "music.mp3", TDamage::Fifo, TOutcome::RunsSilent,
       "SoundOutput: [music.mp3] cannot open: not a regular file"},
      {"MusicMp3Directory", "music.mp3", TDamage::Directory, TOutcome::RunsSilent,
       "SoundOutput: [music.mp3] cannot open: Is a directory"},
      {"DataDirIsFile", "", TDamage::DataDirIsFile, TOutcome::StopsWithError,
       "kivera6-invitro: --data ", true},
      // The Room's model is the first file start-up cannot do without.
      {"DataDirMissing", "", TDamage::NoDataDir, TOutcome::StopsWithError,
       "Error: Model \"geo.3ds\" not loaded: Cannot open file geo.3ds"},
  };
}

std::vector<TBadInputCase> AllRows() {
  std::vector<TBadInputCase> rows = PictureRows();
  for (std::vector<TBadInputCase> more : {ModelRows(), SyncMusicAndDataRows()})
    rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// Fills {size} and {half} from the length of the undamaged file.
std::string Expand(std::string message, uintmax_t size) {
  for (const auto& [key, value] : {std::pair<std::string, uintmax_t>{"{size}", size},
                                   std::pair<std::string, uintmax_t>{"{half}", size / 2}})
    if (const size_t at = message.find(key); at != std::string::npos)
      message.replace(at, key.size(), std::to_string(value));
  return message;
}

void Damage(const std::string& dataDir, const TBadInputCase& row) {
  const std::string path = dataDir + "/" + DiskName(row.file);
  const bool keepsFile = row.damage != TDamage::Missing && row.damage != TDamage::NoDataDir &&
                         row.damage != TDamage::DataDirIsFile;
  std::vector<uint8_t> bytes = keepsFile ? ReadBytes(path) : std::vector<uint8_t>{};
  switch (row.damage) {
    case TDamage::Missing: fs::remove(path); return;
    case TDamage::Fifo:
      fs::remove(path);
      ASSERT_TRUE(MakeFifo(path));
      return;
    case TDamage::Directory:
      fs::remove(path);
      fs::create_directory(path);
      return;
    case TDamage::ScanBomb:
      bytes = ReadBytes(SourceDir() + "/fuzz/regressions/jpeg/first-scan-repeated-200-times.jpg");
      break;
    case TDamage::DataDirIsFile:
      fs::remove_all(dataDir);
      WriteText(dataDir, "not a directory\n");
      return;
    case TDamage::Truncated: bytes.resize(bytes.size() / 2); break;
    case TDamage::WrongFormat:
      bytes = ReadBytes(dataDir + (row.file.ends_with(".tga") ? "/sky.jpg" : "/overlays/creds.tga"));
      break;
    case TDamage::SizeBelowSix:
    case TDamage::SizePastEnd: {
      // Root header (6 bytes), then the first sub-chunk's tag and size.
      const uint32_t size = row.damage == TDamage::SizeBelowSix ? 3u : 0x7FFFFFF0u;
      for (int i = 0; i < 4; ++i) bytes.at(size_t(8 + i)) = uint8_t(size >> (8 * i));
      break;
    }
    case TDamage::Empty: bytes.clear(); break;
    case TDamage::LastPartCut: std::fill_n(bytes.begin() + 7 * 4, 4, uint8_t(0)); break;
    case TDamage::Sparse2000MB:
      WriteBytes(path, bytes);
      fs::resize_file(path, 2000000000);
      return;
    case TDamage::Short: bytes.resize(100); break;
    case TDamage::NotAscending: {
      size_t count = 0;
      while (count < 101 && (bytes[count * 4] | bytes[count * 4 + 1] | bytes[count * 4 + 2] |
                             bytes[count * 4 + 3]) != 0)
        ++count;
      for (size_t a = 0, b = count - 1; a < b; ++a, --b)
        std::swap_ranges(bytes.begin() + ptrdiff_t(a * 4), bytes.begin() + ptrdiff_t(a * 4 + 4),
                         bytes.begin() + ptrdiff_t(b * 4));
      break;
    }
    case TDamage::NotMp3: {
      const std::string text = "This is a text file, not music.\n";
      bytes.assign(text.begin(), text.end());
      break;
    }
    case TDamage::NoDataDir: fs::remove_all(dataDir); return;
  }
  WriteBytes(path, bytes);
}

bool HasLine(const std::string& text, const std::string& line, bool prefixOnly) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string current = SeparatorsFolded(text.substr(start, end - start));
    if (prefixOnly ? current.starts_with(SeparatorsFolded(line)) : current == SeparatorsFolded(line)) return true;
    start = end + 1;
  }
  return false;
}

std::string SanitizerReport(const std::string& err) {
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    const size_t at = err.find(mark);
    if (at != std::string::npos) return err.substr(at, 2000);
  }
  return "";
}

class BadInput : public testing::TestWithParam<TBadInputCase> {};

TEST_P(BadInput, EndsAsDefined) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  const std::string generated = SourceDir() + "/data";
  if (!fs::exists(SourceDir() + "/tools/datagen")) GTEST_SKIP() << "no data generator here";
  ASSERT_TRUE(fs::exists(generated + "/music.snc")) << "generate data/ first (build the demo)";
  const TBadInputCase& row = GetParam();
  if (row.damage == TDamage::Fifo && !SystemHasFifos()) GTEST_SKIP() << "no FIFOs on this system";

  TTempDir dir;
  const std::string dataDir = dir / "data";
  fs::copy(generated, dataDir, fs::copy_options::recursive);
  const std::string target = dataDir + "/" + DiskName(row.file);
  const std::string message =
      Expand(row.message, row.file.empty() ? 0 : fs::file_size(target));
  Damage(dataDir, row);

  const std::string shot = dir / "frame.png";
  std::vector<std::string> args;
  if (row.outcome == TOutcome::RunsSilent)
    args = {"--window", "--no-dialogs", "--test-hold-escape", "--print-frames"};
  else
    args = {"--no-dialogs", "--screenshot", "0.2", shot};
  args.insert(args.end(), {"--data", dataDir});
  const TProcessResult run = RunProgram(ProgramPath("kivera6-invitro"), args,
                                        {"SDL_AUDIODRIVER=dummy"}, ExitBoundSeconds, dir.Path());

  EXPECT_FALSE(run.timedOut) << "still running after " << ExitBoundSeconds << " s";
  EXPECT_EQ(SanitizerReport(run.err), "");
  switch (row.outcome) {
    case TOutcome::RunsOn:
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_TRUE(fs::exists(shot));
      break;
    case TOutcome::RunsSilent:
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.out, "frames: 1\n");
      break;
    case TOutcome::StopsWithError:
      EXPECT_GT(run.exitCode, 0) << run.err;  // an exit code, not a signal
      EXPECT_FALSE(fs::exists(shot));
      break;
  }
  if (message.empty())
    EXPECT_EQ(run.err, "");
  else
    EXPECT_TRUE(HasLine(run.err, message, row.prefixOnly))
        << "expected the line: " << message << "\nstderr:\n" << run.err;
  RecordProperty("seconds", std::to_string(run.seconds));
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(AllRows()),
                         [](const testing::TestParamInfo<TBadInputCase>& info) {
                           return info.param.name;
                         });

}  // namespace

// ---- command lines and outputs ----
//
// The program against odd command lines and places it cannot write, one row per case: it
// ends with its message and exit code, without a hang, and a file it did not make is never
// replaced or removed. "{dir}" stands for the row's own empty directory.

namespace {

enum class TSetup {
  None,
  DirWithFiles,    // {dir}/out holds keep.txt and 000050.png
  OldPicture,      // {dir}/keep.png holds "old"
  NamesOfFrames,   // {dir}/out holds 000002.png and music.wav, both text
  LinkAsFrame,     // {dir}/out/000002.png is a link to {dir}/keep.png ("old")
};

struct TCommandCase {
  std::string name;
  std::vector<std::string> args;  // after --no-dialogs --data DATA
  TSetup setup;
  std::vector<std::string> env;
  int64_t fileSizeLimitKiB;  // 0: none; else writes past it fail as on a full disk
  bool needsFfmpeg;
  int exitCode;
  std::string line;  // the start of a stderr line (stdout for exit code 0 with no line)
  std::vector<std::string> filesAfter;  // everything in {dir} afterwards, sorted
  int64_t wavFrames = -1;  // the frames of {dir}/out/music.wav afterwards; -1: not looked at
};

std::ostream& operator<<(std::ostream& out, const TCommandCase& row) { return out << row.name; }

std::vector<TCommandCase> CommandRows() {
  const std::vector<std::string> quick = {"--fps", "10", "--duration", "0.2"};
  auto capture = [&](const std::string& output) {
    std::vector<std::string> args = {"--capture", output};
    args.insert(args.end(), quick.begin(), quick.end());
    return args;
  };
  return {
      {"ScreenshotWithoutName", {"--screenshot", "0", ""}, TSetup::None, {}, 0, false, 2,
       "kivera6-invitro: bad value for --screenshot", {}},
      {"ScreenshotNotPng", {"--screenshot", "0", "{dir}/a.jpg"}, TSetup::None, {}, 0, false, 2,
       "kivera6-invitro: {dir}/a.jpg: screenshots are PNG; the name must end in .png", {}},
      {"ScreenshotIntoMissingDirectory", {"--screenshot", "1", "{dir}/none/a.png"}, TSetup::None,
       {}, 0, false, 1, "kivera6-invitro: cannot write {dir}/none/a.png: No such file or directory",
       {}},
      {"StartAfterTheEnd", {"--start", "1000", "--window"}, TSetup::None, {"SDL_AUDIODRIVER=dummy"},
       0, false, 1, "kivera6-invitro: no frame at 1000.00 s: the demo ends at 93.85 s", {}},
      {"ScreenshotAfterTheEnd", {"--screenshot", "1000", "{dir}/x.png"}, TSetup::None, {}, 0,
       false, 1, "kivera6-invitro: no frame at 1000.00 s: the demo ends at 93.85 s", {}},
      // Both times rounded alike: never "no frame at 1.017 s: the demo ends at 1.02 s".
      {"ScreenshotJustAfterTheEnd", {"--screenshot", "93.852", "{dir}/x.png"}, TSetup::None, {},
       0, false, 1, "kivera6-invitro: no frame at 93.852 s: the demo ends at 93.850 s", {}},
      // Any name the file system takes, though its temporary name would pass 255 bytes.
      {"ScreenshotWithA250ByteName", {"--screenshot", "0.2", "{dir}/" + std::string(246, 'n') + ".png"},
       TSetup::None, {}, 0, false, 0, "", {std::string(246, 'n') + ".png"}},
      {"ScreenshotOnFullDiskKeepsTheOldFile", {"--screenshot", "0.2", "{dir}/keep.png"},
       TSetup::OldPicture, {}, 16, false, 1, "FrameCapture: [{dir}/keep.png] cannot write (",
       {"keep.png"}},
      {"ShortHelp", {"-h", "--test-hold-escape", "--window"}, TSetup::None, {}, 0, false, 0,
       "Usage: kivera6-invitro", {}},
      {"SingleDashHelp", {"-help", "--test-hold-escape", "--window"}, TSetup::None, {}, 0, false,
       0, "Usage: kivera6-invitro", {}},
      {"CaptureWithoutName", capture(""), TSetup::None, {}, 0, false, 2,
       "kivera6-invitro: bad value for --capture", {}},
      {"CaptureIntoDirectoryWithOtherFiles", capture("{dir}/out"), TSetup::DirWithFiles, {}, 0,
       false, 2, "VideoCapture: [{dir}/out] holds other files; capture into a new or empty directory",
       {"out", "out/000050.png", "out/keep.txt"}},
      {"CaptureIntoAFile", capture("{dir}/keep.png"), TSetup::OldPicture, {}, 0, false, 2,
       "VideoCapture: [{dir}/keep.png] exists and is not a directory", {"keep.png"}},
      {"CaptureOnFullDisk", capture("{dir}/out"), TSetup::None, {}, 16, false, 1,
       "VideoCapture: failed after 0 frames", {"out", "out/capture.txt", "out/music.wav"}, 0},
      // The soundtrack (176 KB a frame at 1 fps) fills the disk first: it is kept up to the
      // last frame written, as the frames are.
      {"CaptureSoundtrackOnFullDiskEndsWithTheFrames",
       {"--capture", "{dir}/out", "--fps", "1", "--duration", "3", "--resolution", "320x240"},
       TSetup::None, {}, 300, false, 1,
       "VideoCapture: failed after 1 frames; the frames in {dir}/out are complete up to there",
       {"out", "out/000000.png", "out/capture.txt", "out/music.wav"}, 44100},
      // A range replaces only the capture's own files, never through a link.
      {"RangeIntoFilesItDidNotMake", {"--capture", "{dir}/out", "--fps", "10", "--frames", "0:2"},
       TSetup::NamesOfFrames, {}, 0, false, 2, "VideoCapture: [{dir}/out] holds other files; ",
       {"out", "out/000002.png", "out/music.wav"}},
      {"RangeOverALink", {"--capture", "{dir}/out", "--fps", "10", "--frames", "0:2"},
       TSetup::LinkAsFrame, {}, 0, false, 2, "VideoCapture: [{dir}/out] holds other files; ",
       {"keep.png", "out", "out/000002.png"}},
      {"RangeBeyondAnyCapture", {"--capture", "{dir}/out", "--frames", "0:99999999999999999999"},
       TSetup::None, {}, 0, false, 2, "kivera6-invitro: bad value for --frames", {}},
      {"DurationBeyondItsLimit", {"--capture", "{dir}/out", "--loop", "--duration", "1e9"},
       TSetup::None, {}, 0, false, 2, "kivera6-invitro: bad value for --duration", {}},
      {"Mp4WithoutTemporaryDirectory", capture("{dir}/v.mp4"), TSetup::None,
       {"TMPDIR=/nonexistent"}, 0, true, 0, "VideoCapture: 2 frames", {"v.mp4"}},
      // 3 frames: the soundtrack (8.8 KB) fits, the video (13.7 KB) does not.
      {"Mp4OnFullDiskKeepsNoVideo",
       {"--capture", "{dir}/v.mp4", "--fps", "60", "--duration", "0.05"}, TSetup::None, {}, 12,
       true, 1, "VideoCapture: failed after 3 frames; no video written to {dir}/v.mp4", {}},
  };
}

std::string Substitute(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(entry.path().lexically_relative(dir).generic_string());  // a link by its own name
  std::sort(names.begin(), names.end());
  return names;
}

class BadCommand : public testing::TestWithParam<TCommandCase> {};

TEST_P(BadCommand, EndsWithItsMessageAndTouchesNoOtherFile) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  const TCommandCase& row = GetParam();
  const std::string generated = SourceDir() + "/data";
  ASSERT_TRUE(fs::exists(generated + "/music.snc")) << "generate data/ first (build the demo)";
  if (row.needsFfmpeg && FindProgramOnPath("ffmpeg").empty()) GTEST_SKIP() << "no ffmpeg";
  if (row.fileSizeLimitKiB > 0 && !HavePosixShell()) GTEST_SKIP() << "limits the file size with ulimit in /bin/sh";
  TTempDir work, dir;
  if (row.setup == TSetup::DirWithFiles) {
    fs::create_directory(dir / "out");
    WriteText(dir / "out/keep.txt", "mine\n");
    WriteText(dir / "out/000050.png", "mine too\n");
  }
  if (row.setup == TSetup::OldPicture || row.setup == TSetup::LinkAsFrame) WriteText(dir / "keep.png", "old");
  if (row.setup == TSetup::NamesOfFrames || row.setup == TSetup::LinkAsFrame) fs::create_directory(dir / "out");
  if (row.setup == TSetup::NamesOfFrames) {
    WriteText(dir / "out/000002.png", "mine\n");
    WriteText(dir / "out/music.wav", "mine too\n");
  }
  if (row.setup == TSetup::LinkAsFrame) LinkFile(dir / "keep.png", dir / "out/000002.png");

  std::vector<std::string> args = {"--no-dialogs", "--data", generated};
  for (const std::string& arg : row.args) args.push_back(Substitute(arg, dir.Path()));
  std::string program = ProgramPath("kivera6-invitro");
  if (row.fileSizeLimitKiB > 0) {
    // Writes past the limit fail with EFBIG, as on a full disk (SIGXFSZ ignored).
    args.insert(args.begin(), {"-c",
                               "trap '' XFSZ; ulimit -f " + std::to_string(row.fileSizeLimitKiB * 2) +
                                   "; exec \"$0\" \"$@\"",
                               program});
    program = "/bin/sh";
  }
  std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"};
  env.insert(env.end(), row.env.begin(), row.env.end());
  const TProcessResult run = RunProgram(program, args, env, ExitBoundSeconds, work.Path());

  EXPECT_FALSE(run.timedOut) << "still running after " << ExitBoundSeconds << " s";
  EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
  const std::string line = Substitute(row.line, dir.Path());
  if (!line.empty()) {
    EXPECT_TRUE(HasLine(line.starts_with("Usage") ? run.out : run.err, line, true))
        << "expected a line starting: " << line << "\nstderr:\n" << run.err;
  }
  EXPECT_EQ(SanitizerReport(run.err), "");
  std::vector<std::string> expected = row.filesAfter;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesUnder(dir.Path()), expected);
  EXPECT_TRUE(FilesUnder(work.Path()).empty());  // nothing where it ran
  if (row.setup == TSetup::OldPicture || row.setup == TSetup::LinkAsFrame) {
    const std::vector<uint8_t> old = ReadBytes(dir / "keep.png");
    EXPECT_EQ(std::string(old.begin(), old.end()), "old");
  }
  if (row.setup == TSetup::NamesOfFrames) {
    const std::vector<uint8_t> mine = ReadBytes(dir / "out/000002.png");
    EXPECT_EQ(std::string(mine.begin(), mine.end()), "mine\n");
  }
  if (row.wavFrames >= 0) {
    TDecodedSound wav;
    EXPECT_TRUE(ReadWav(dir / "out/music.wav", wav));
    EXPECT_EQ(wav.Frames(), row.wavFrames);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, BadCommand, testing::ValuesIn(CommandRows()),
                         [](const testing::TestParamInfo<TCommandCase>& info) {
                           return info.param.name;
                         });

}  // namespace

// ---- kivera-tool ----

namespace {

TEST(BadToolInput, EachEndsWithItsMessageAndExitCode) {
  TTempDir dir;
  if (SystemHasFifos()) {
    for (const char* name : {"fifo.jpg", "fifo.3ds", "fifo.snc", "fifo.txt"}) ASSERT_TRUE(MakeFifo(dir / name));
  }
  WriteText(dir / "empty.txt", "");
  WriteText(dir / "comments.txt", "# nothing but a comment\n");
  WriteText(dir / "bare-parts.txt", "parts\n");
  WriteText(dir / "tracks-only.txt", "track 1\n1.5\n");
  WriteText(dir / "seven-parts.txt", "parts\n1\n2\n3\n4\n5\n6\n7\n");
  const std::string hopper = TestDataDir() + "/bmp/hopper.bmp";
  const struct {
    std::vector<std::string> args;  // "{dir}" is the row's directory
    int exitCode;
    std::string line;  // the start of a line of output (a picture's refusal is on stdout)
  } rows[] = {
      // Special files are refused at once instead of waiting for a writer.
      {{"picture", "{dir}/fifo.jpg"}, 1, "BMP Unit: Couldn't load JPG"},
      {{"model", "{dir}/fifo.3ds"}, 1, ""},
      {{"sync-dump", "{dir}/fifo.snc"}, 1, "sync-dump: cannot read {dir}/fifo.snc: not a regular file"},
      {{"sync-build", "{dir}/fifo.txt", "{dir}/out.snc"}, 1,
       "sync-build: cannot read {dir}/fifo.txt: not a regular file"},
      // A track without its eight parts would never end the demo.
      {{"sync-build", "{dir}/empty.txt", "{dir}/out.snc"}, 2,
       "sync-build: {dir}/empty.txt: parts: 0 end times, not 8"},
      {{"sync-build", "{dir}/comments.txt", "{dir}/out.snc"}, 2,
       "sync-build: {dir}/comments.txt: parts: 0 end times, not 8"},
      {{"sync-build", "{dir}/bare-parts.txt", "{dir}/out.snc"}, 2,
       "sync-build: {dir}/bare-parts.txt: parts: 0 end times, not 8"},
      {{"sync-build", "{dir}/tracks-only.txt", "{dir}/out.snc"}, 2,
       "sync-build: {dir}/tracks-only.txt: parts: 0 end times, not 8"},
      {{"sync-build", "{dir}/seven-parts.txt", "{dir}/out.snc"}, 2,
       "sync-build: {dir}/seven-parts.txt: parts: 7 end times, not 8 (one for each of parts 0 to 7)"},
      // Usage faults on stderr, never a silent success.
      {{"picture", "{dir}/noext"}, 2, "kivera-tool: no picture reader for {dir}/noext"},
      {{"picture", hopper, "--png", ""}, 2, "usage: kivera-tool picture"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args;
    for (const std::string& arg : row.args) args.push_back(Substitute(arg, dir.Path()));
    if (!SystemHasFifos() && args[1].find("/fifo.") != std::string::npos) continue;  // none to read
    SCOPED_TRACE(args[0] + " " + args[1]);
    const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), args, {}, 30);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
    if (!row.line.empty()) {
      EXPECT_TRUE(HasLine(run.out + run.err, Substitute(row.line, dir.Path()), true)) << run.err;
    }
    if (row.exitCode == 2) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(dir / "out.snc"));
  }
}

}  // namespace
