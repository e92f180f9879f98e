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

#include "tests/TestSupport.h"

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
  return rows;
}

std::vector<TBadInputCase> SyncMusicAndDataRows() {
  return {
      {"MusicSncMissing", "music.snc", TDamage::Missing, TOutcome::StopsWithError,
       "Error: Cannot open file music.snc"},
      {"MusicSncEmpty", "music.snc", TDamage::Empty, TOutcome::RunsOn, ""},
      {"MusicSncShort", "music.snc", TDamage::Short, TOutcome::RunsOn, ""},
      {"MusicSncNotAscending", "music.snc", TDamage::NotAscending, TOutcome::RunsOn, ""},
      {"MusicMp3Missing", "music.mp3", TDamage::Missing, TOutcome::RunsSilent,
       "SoundOutput: [music.mp3] cannot open"},
      {"MusicMp3NotMp3", "music.mp3", TDamage::NotMp3, TOutcome::RunsSilent,
       "SoundOutput: [music.mp3] "},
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
  const bool keepsFile = row.damage != TDamage::Missing && row.damage != TDamage::NoDataDir;
  std::vector<uint8_t> bytes = keepsFile ? ReadBytes(path) : std::vector<uint8_t>{};
  switch (row.damage) {
    case TDamage::Missing: fs::remove(path); return;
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
    const std::string current = text.substr(start, end - start);
    if (prefixOnly ? current.starts_with(line) : current == line) return true;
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
    EXPECT_TRUE(HasLine(run.err, message, row.damage == TDamage::NotMp3))
        << "expected the line: " << message << "\nstderr:\n" << run.err;
  RecordProperty("seconds", std::to_string(run.seconds));
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInput, testing::ValuesIn(AllRows()),
                         [](const testing::TestParamInfo<TBadInputCase>& info) {
                           return info.param.name;
                         });

}  // namespace
