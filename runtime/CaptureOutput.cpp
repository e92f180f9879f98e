#include "runtime/CaptureOutput.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/Files.h"
#include "platform/Lumo2.h"
#include "platform/Process.h"
#include "time/Random.h"

namespace {
uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint32_t LittleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// The first count bytes of a regular file; shorter when the file is.
std::vector<uint8_t> FileStart(const std::string& path, size_t count) {
  std::vector<uint8_t> bytes(count);
  std::FILE* file = OpenRegularFile(path);
  if (!file) return {};
  bytes.resize(std::fread(bytes.data(), 1, count, file));
  std::fclose(file);
  return bytes;
}

// A PNG picture of width x height (any size when width is 0), by its header.
bool IsFramePng(const std::string& path, int32_t width, int32_t height) {
  static const uint8_t Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const std::vector<uint8_t> header = FileStart(path, 24);
  if (header.size() < 24 || std::memcmp(header.data(), Signature, 8) != 0 ||
      std::memcmp(header.data() + 12, "IHDR", 4) != 0)
    return false;
  return width == 0 || (BigEndian32(header.data() + 16) == uint32_t(width) &&
                        BigEndian32(header.data() + 20) == uint32_t(height));
}

// The soundtrack a capture writes: 16-bit stereo PCM at CaptureSoundRate.
bool IsCaptureWav(const std::string& path) {
  const std::vector<uint8_t> header = FileStart(path, 44);
  return header.size() == 44 && std::memcmp(header.data(), "RIFF", 4) == 0 &&
         std::memcmp(header.data() + 8, "WAVEfmt ", 8) == 0 && LittleEndian(&header[20], 2) == 1 &&
         LittleEndian(&header[22], 2) == 2 && LittleEndian(&header[24], 4) == uint32_t(CaptureSoundRate) &&
         LittleEndian(&header[34], 2) == 16;
}

// "key value" lines, in order.
std::vector<std::pair<std::string, std::string>> SettingsLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t space = line.find(' ');
    if (!line.empty() && line[0] != '#' && space != std::string::npos)
      lines.emplace_back(line.substr(0, space), line.substr(space + 1));
    start = end + 1;
  }
  return lines;
}
}  // namespace

std::string FrameFileName(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  return name;
}

// The first entry of directory that is not a file of this capture ("" when there is none):
// frames (PNG pictures of width x height; any size when width is 0), "music.wav" as the
// capture writes it, its settings and the unfinished files of ranges still writing there.
// A symbolic link is never one of them: nothing is written through one.
std::string ForeignEntry(const std::string& directory, int32_t width, int32_t height) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator entry(Utf8Path(directory), error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = PathText(entry->path().filename());
    const std::string path = PathText(entry->path());
    if (name.size() > 6 && name[0] == '.' && name.find(".part-") != std::string::npos) continue;
    std::error_code statusError;
    const bool regular = fs::is_regular_file(entry->symlink_status(statusError));
    const size_t digits = name.size() >= 10 ? name.size() - 4 : 0;  // FrameFileName's names
    const bool frameName = digits >= 6 && name.compare(digits, 4, ".png") == 0 &&
                           name.find_first_not_of("0123456789") == digits;
    const bool own = regular && ((frameName && IsFramePng(path, width, height)) ||
                                 (name == "music.wav" && IsCaptureWav(path)) ||
                                 name == SettingsFileName);
    if (!own) return name;
  }
  return error ? error.message() : "";
}

// What the data directory (the current one) holds, as one number: the names, sizes and
// bytes of its files. Ranges drawn from other data do not belong together.
std::string DataFingerprint(const std::string& skip) {
  namespace fs = std::filesystem;
  constexpr uintmax_t LargestHashed = uintmax_t(64) << 20;
  constexpr size_t MostFiles = 1000;  // the demo reads a few dozen
  std::vector<std::string> names;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(".", error), end;
       !error && entry != end && names.size() < MostFiles; entry.increment(error)) {
    const std::string name = PathText(entry->path().filename());
    std::error_code ignored;
    if (name.starts_with(".") || fs::equivalent(entry->path(), Utf8Path(skip), ignored) ||
        entry.depth() > 2) {
      if (entry->is_directory(ignored)) entry.disable_recursion_pending();
      continue;
    }
    if (entry->is_regular_file(ignored)) names.push_back(PathText(entry->path().lexically_normal()));
  }
  std::sort(names.begin(), names.end());
  uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
  auto mix = [&](const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
  };
  std::vector<uint8_t> piece(1 << 16);
  for (const std::string& name : names) {
    mix(reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1);
    std::FILE* file = OpenRegularFile(name);
    uint64_t size = 0;
    if (!file || !OpenFileSize(file, size)) size = 0;
    mix(reinterpret_cast<const uint8_t*>(&size), sizeof size);
    for (size_t got; file && size <= LargestHashed && (got = std::fread(piece.data(), 1, piece.size(), file)) > 0;)
      mix(piece.data(), got);
    if (file) std::fclose(file);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// What differs between the settings recorded (there) and this capture's (here): "fps 30
// there, 60 here; ..."; "" when they agree.
std::string SettingsDifference(const std::string& there, const std::string& here) {
  const auto recorded = SettingsLines(there);
  std::string difference;
  for (const auto& [key, value] : SettingsLines(here)) {
    std::string old = "none";
    for (const auto& [otherKey, otherValue] : recorded)
      if (otherKey == key) old = otherValue;
    if (old != value)
      difference += (difference.empty() ? "" : "; ") + key + " " + old + " there, " + value + " here";
  }
  return difference;
}

// The topmost of path and its parents that does not exist yet (empty when path exists).
std::filesystem::path FirstMissing(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::path missing;
  std::error_code error;
  for (fs::path at = path; !at.empty() && !fs::exists(at, error); at = at.parent_path()) {
    missing = at;
    if (at == at.parent_path()) break;
  }
  return missing;
}

// What tells one file under path from another written there later: its size and time;
// "" when nothing has the name.
std::string FileStamp(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const uintmax_t size = fs::file_size(Utf8Path(path), error);
  if (error) return "";
  const auto time = fs::last_write_time(Utf8Path(path), error).time_since_epoch().count();
  return std::to_string(size) + "@" + std::to_string(static_cast<long long>(time));
}

// ffmpeg reads "%" in an input name as the start of a frame number: "%%" is one "%".
std::string FramePattern(const std::string& directory) {
  std::string pattern;
  for (const char c : directory) pattern += c == '%' ? "%%" : std::string(1, c);
  return pattern + "/%06d.png";
}

// ffmpeg exits with 0 even when it could not write the end of the file (on a full disk):
// a finished MP4 is a chain of top-level boxes that ends exactly at the end of the file and
// holds the index ("moov") a player needs.
bool Mp4Complete(const std::string& path) {
  std::FILE* file = OpenRegularFile(path);
  if (!file) return false;
  uint64_t size = 0;
  if (!OpenFileSize(file, size)) size = 0;
  uint64_t at = 0;
  bool index = false, ok = size > 0;
  while (ok && at < size) {
    uint8_t header[16];
    ok = SeekFile(file, at) && std::fread(header, 1, 8, file) == 8;
    if (!ok) break;
    uint64_t boxSize = uint64_t(header[0]) << 24 | uint64_t(header[1]) << 16 |
                       uint64_t(header[2]) << 8 | header[3];
    if (boxSize == 1) {
      ok = std::fread(header + 8, 1, 8, file) == 8;
      boxSize = 0;
      for (int i = 8; i < 16; ++i) boxSize = boxSize << 8 | header[i];
    } else if (boxSize == 0) {
      boxSize = size - at;
    }
    index = index || std::memcmp(header + 4, "moov", 4) == 0;
    ok = ok && boxSize >= 8 && boxSize <= size - at;
    at += boxSize;
  }
  std::fclose(file);
  return ok && at == size && index;
}

bool EndsWithMp4(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mp4";
}

int CheckCaptureOutput(const std::string& output, bool range) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (range && EndsWithMp4(output)) {
    std::fprintf(stderr, "VideoCapture: a range of frames goes to a directory, not to %s\n",
                 output.c_str());
    return 2;
  }
  const bool mp4 = EndsWithMp4(output) && !FindProgramOnPath("ffmpeg").empty();
  const std::string path = mp4 || !EndsWithMp4(output) ? output : output.substr(0, output.size() - 4);
  const fs::file_status status = fs::status(Utf8Path(path), error);
  if (mp4) {
    if (fs::is_directory(status)) {
      std::fprintf(stderr, "VideoCapture: [%s] is a directory\n", path.c_str());
      return 2;
    }
    // A missing folder is made by Begin, as for the PNG directory.
    const fs::path parent = Utf8Path(path).parent_path();
    if (!parent.empty() && !fs::exists(parent, error)) return 0;
    // The video gets its name only when complete; make sure one can be made there.
    if (!CanCreateOutputFile(path)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create: %s\n", path.c_str(),
                   FileErrorText(errno).c_str());
      return 1;
    }
    return 0;
  }
  if (!fs::exists(status)) return 0;  // made by Begin
  if (!fs::is_directory(status)) {
    std::fprintf(stderr, "VideoCapture: [%s] exists and is not a directory\n", path.c_str());
    return 2;
  }
  // Frames and music.wav would replace files we did not write: only an empty directory, or
  // for a range one that only the other ranges of the capture have written to (Begin looks
  // again, at the frames' size too, once the output's size is known).
  const std::string foreign = range ? ForeignEntry(path, 0, 0) : "";
  if (range ? !foreign.empty()
            : fs::directory_iterator(Utf8Path(path), error) != fs::directory_iterator() || error) {
    std::fprintf(stderr, "VideoCapture: [%s] %s; capture into a new or empty directory%s\n",
                 path.c_str(), error ? error.message().c_str() : "holds other files",
                 foreign.empty() ? "" : (" (" + foreign + " is not the capture's)").c_str());
    return 2;
  }
  return 0;
}

bool ParseFrameRange(const char* text, int64_t& first, int64_t& last) {
  // Digits only, at most twelve on each side: far past any capture, and never an overflow.
  const char* colon = std::strchr(text, ':');
  if (!colon) return false;
  const std::string firstText(text, colon), lastText(colon + 1);
  auto number = [](const std::string& digits, int64_t& value) {
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    value = std::stoll(digits);
    return true;
  };
  int64_t a = 0, b = 0;
  if (!number(firstText, a) || !number(lastText, b) || b < a) return false;
  first = a;
  last = b;
  return true;
}

std::string CaptureSettingsText(int32_t fps, int64_t totalFrames, int64_t loopFrames,
                                const std::string& directory) {
  char text[512];
  std::snprintf(text, sizeof text,
                "# kivera6-invitro --capture: what every range into this directory shares\n"
                "size %dx%d\nfps %d\nframes %lld\nloop %lld\nseed %u\ndata %s\n",
                OutputWidth(), OutputHeight(), fps, static_cast<long long>(totalFrames),
                static_cast<long long>(loopFrames), RandomSeed(), DataFingerprint(directory).c_str());
  return text;
}

bool RecordedSettingsAgree(const std::string& directory, const std::string& here) {
  namespace fs = std::filesystem;
  const std::string path = directory + "/" + SettingsFileName;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(Utf8Path(path), error))) return true;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, 4096)) {
    std::fprintf(stderr, "VideoCapture: [%s] cannot be read: %s\n", path.c_str(),
                 FileErrorText(errno).c_str());
    return false;
  }
  const std::string difference = SettingsDifference(std::string(bytes.begin(), bytes.end()), here);
  if (difference.empty()) return true;
  std::fprintf(stderr, "VideoCapture: [%s] holds frames of a capture with other settings (%s); "
                       "capture into another directory\n", directory.c_str(), difference.c_str());
  return false;
}

TSettingsRecord RecordCaptureSettings(const std::string& directory, const std::string& here,
                                      bool range) {
  const std::string path = directory + "/" + SettingsFileName;
  if (WriteFileBytes(path, std::vector<uint8_t>(here.begin(), here.end()), TFinish::New))
    return TSettingsRecord::Made;
  if (errno != EEXIST) {
    std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", path.c_str(),
                 FileErrorText(errno).c_str());
    return TSettingsRecord::Failed;
  }
  if (!range) {  // another whole capture began here a moment ago
    std::fprintf(stderr, "VideoCapture: [%s] holds other files; capture into a new or empty directory\n",
                 directory.c_str());
    return TSettingsRecord::Refused;
  }
  // A range that began here a moment ago.
  return RecordedSettingsAgree(directory, here) ? TSettingsRecord::Agrees : TSettingsRecord::Refused;
}
