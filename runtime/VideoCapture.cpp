#include "runtime/VideoCapture.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "engine/PNG.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Lumo2.h"
#include "platform/Process.h"
#include "time/Random.h"

namespace {
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string FrameFileName(int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  return name;
}

constexpr const char* SettingsFileName = "capture.txt";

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

// "m:ss", or "h:mm:ss" from an hour on.
std::string MinutesSeconds(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

// Frames drawn before the whole time is estimated; the first of them also carries the
// driver's shader compiles and a range's seek, so the rate is taken from the ones after it.
constexpr int64_t EstimateFrames = 10;
}  // namespace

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

bool IsEncoderPreset(const std::string& name) {
  for (const char* preset : EncoderPresets)
    if (name == preset) return true;
  return false;
}

TVideoCapture::~TVideoCapture() {
  if (begun_) Finish(true);
}

bool TVideoCapture::Begin(const std::string& output, int32_t fps, int64_t totalFrames,
                          TSoundStream* music, int64_t firstFrame, int64_t endFrame,
                          int64_t loopFrames) {
  namespace fs = std::filesystem;
  fps_ = fps;
  totalFrames_ = totalFrames;
  firstFrame_ = firstFrame;
  endFrame_ = endFrame < 0 ? totalFrames : endFrame;
  const bool range = IsRange();
  framesDone_ = firstFrame_;
  music_ = music;
  musicEnded_ = music == nullptr;
  loopFrames_ = loopFrames;
  loopsStarted_ = 0;
  nextLoopSample_ = 0;
  refused_ = false;
  settingsMade_ = false;
  createdRoot_.clear();
  progressOnTerminal_ = StderrIsTerminal();
  const int32_t rate = CaptureSoundRate;
  const int32_t channels = 2;

  const bool wantsMp4 = EndsWithMp4(output);
  if (wantsMp4 && range) {
    std::fprintf(stderr, "VideoCapture: a range of frames goes to a directory, not to %s\n",
                 output.c_str());
    refused_ = true;
    return false;
  }
  if (wantsMp4 && !FindProgramOnPath("ffmpeg").empty()) {
    kind_ = TCaptureKind::Mp4;
    outputPath_ = output;
    // --resolution native is known only now: H.264 in yuv420p halves the colour planes.
    if (OutputWidth() % 2 != 0 || OutputHeight() % 2 != 0) {
      std::fprintf(stderr, "VideoCapture: an MP4 needs an even width and height, not %dx%d; give "
                           "--resolution WxH\n", OutputWidth(), OutputHeight());
      refused_ = true;
      return false;
    }
    // Like the PNG directory, out/v.mp4 may name a directory that is not there yet.
    const fs::path folder = Utf8Path(output).parent_path();
    createdRoot_ = FirstMissing(folder);
    std::error_code madeError;
    fs::create_directories(folder, madeError);
    videoStamp_ = FileStamp(output);
    // ffmpeg writes under a temporary name; the video is renamed into place once complete.
    if (!CreateOutputFile(output, video_)) {
      const int error = errno;
      std::fprintf(stderr, "VideoCapture: [%s] cannot create: %s\n", output.c_str(),
                   madeError ? madeError.message().c_str() : FileErrorText(error).c_str());
      RemoveMadeDirectories();
      return false;
    }
    // The soundtrack grows ahead of the frames (ffmpeg reads it as the video goes, never
    // far ahead); its header says from the start how long it will be. It stays an unfinished
    // file beside the video and is removed at the end.
    const int64_t samples = totalFrames_ * rate / fps_;
    if (!soundtrack_.Open(output + ".wav", rate, channels, samples) ||
        !WriteSoundtrackSpan(std::min(totalFrames_, SoundtrackLeadFrames())) || !StartEncoder()) {
      soundtrack_.Discard();
      AbandonOutputFile(video_);
      RemoveMadeDirectories();
      return false;
    }
  } else {
    kind_ = TCaptureKind::PngDirectory;
    outputPath_ = wantsMp4 ? output.substr(0, output.size() - 4) : output;
    if (wantsMp4)
      std::fprintf(stderr, "VideoCapture: no ffmpeg on PATH; writing PNG frames to %s/\n",
                   outputPath_.c_str());
    createdRoot_ = FirstMissing(Utf8Path(outputPath_));
    std::error_code madeError, error;
    fs::create_directories(Utf8Path(outputPath_), madeError);
    if (!fs::is_directory(Utf8Path(outputPath_), error)) {
      std::fprintf(stderr, "VideoCapture: [%s] cannot create the directory: %s\n",
                   outputPath_.c_str(), (madeError ? madeError : error).message().c_str());
      return false;
    }
    // A range shares its directory with the other ranges of the same capture.
    const std::string settings = SettingsText();
    if (range && !SettingsAgree(settings)) return false;
    const std::string foreign = range ? ForeignEntry(outputPath_, OutputWidth(), OutputHeight()) : "";
    if (range ? !foreign.empty() : !fs::is_empty(Utf8Path(outputPath_), error)) {
      std::fprintf(stderr, "VideoCapture: [%s] holds other files; capture into a new or empty directory%s\n",
                   outputPath_.c_str(), foreign.empty() ? "" : (" (" + foreign + " is not the capture's)").c_str());
      refused_ = true;
      return false;
    }
    if (!RecordSettings(settings)) {
      RemoveMadeDirectories();
      return false;
    }
    // The range holding frame 0 writes the whole capture's music, for the join.
    if (firstFrame_ == 0 && !soundtrack_.Open(outputPath_ + "/music.wav", rate, channels)) {
      RemoveMadeDirectories();
      return false;
    }
  }
  // What the job is, before the first frame: a long capture is worth knowing about now.
  const std::string size = std::to_string(OutputWidth()) + "x" + std::to_string(OutputHeight());
  if (range)
    std::fprintf(stderr,
                 "VideoCapture: frames %lld to %lld, %lld of the capture's %lld frames of %s at %d fps, to %s\n",
                 static_cast<long long>(firstFrame_), static_cast<long long>(endFrame_ - 1),
                 static_cast<long long>(endFrame_ - firstFrame_), static_cast<long long>(totalFrames_),
                 size.c_str(), fps_, outputPath_.c_str());
  else
    std::fprintf(stderr, "VideoCapture: %lld frames of %s at %d fps (%.2f s of video), to %s\n",
                 static_cast<long long>(totalFrames_), size.c_str(), fps_,
                 double(totalFrames_) / fps_, outputPath_.c_str());
  std::fflush(stderr);
  StartWriter();
  begun_ = true;
  estimateShown_ = false;
  startSeconds_ = SteadySeconds();
  return true;
}

int64_t TVideoCapture::SoundtrackLeadFrames() const {
  // ffmpeg reads the music a fraction of a second ahead of the frames; ten seconds is
  // ample, and 1.7 MB.
  return int64_t(fps_) * 10;
}

std::string TVideoCapture::SettingsText() const {
  char text[512];
  std::snprintf(text, sizeof text,
                "# kivera6-invitro --capture: what every range into this directory shares\n"
                "size %dx%d\nfps %d\nframes %lld\nloop %lld\nseed %u\ndata %s\n",
                OutputWidth(), OutputHeight(), fps_, static_cast<long long>(totalFrames_),
                static_cast<long long>(loopFrames_), RandomSeed(),
                DataFingerprint(outputPath_).c_str());
  return text;
}

// False, after saying which differ, when the directory records other settings than here.
bool TVideoCapture::SettingsAgree(const std::string& here) {
  namespace fs = std::filesystem;
  const std::string path = outputPath_ + "/" + SettingsFileName;
  std::error_code error;
  if (!fs::exists(fs::symlink_status(Utf8Path(path), error))) return true;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, 4096)) {
    std::fprintf(stderr, "VideoCapture: [%s] cannot be read: %s\n", path.c_str(),
                 FileErrorText(errno).c_str());
    refused_ = true;
    return false;
  }
  const std::string difference = SettingsDifference(std::string(bytes.begin(), bytes.end()), here);
  if (difference.empty()) return true;
  std::fprintf(stderr, "VideoCapture: [%s] holds frames of a capture with other settings (%s); "
                       "capture into another directory\n", outputPath_.c_str(), difference.c_str());
  refused_ = true;
  return false;
}

// The first capture into the directory records its settings there, for the ranges that
// follow; a range with other settings would mix frames that do not belong together.
bool TVideoCapture::RecordSettings(const std::string& here) {
  const std::string path = outputPath_ + "/" + SettingsFileName;
  if (WriteFileBytes(path, std::vector<uint8_t>(here.begin(), here.end()), TFinish::New)) {
    settingsMade_ = true;
    return true;
  }
  if (errno != EEXIST) {
    std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", path.c_str(),
                 FileErrorText(errno).c_str());
    return false;
  }
  if (!IsRange()) {  // another whole capture began here a moment ago
    std::fprintf(stderr, "VideoCapture: [%s] holds other files; capture into a new or empty directory\n",
                 outputPath_.c_str());
    refused_ = true;
    return false;
  }
  return SettingsAgree(here);  // a range that began here a moment ago
}

// Directories Begin made, when they are empty again.
void TVideoCapture::RemoveMadeDirectories() {
  namespace fs = std::filesystem;
  if (createdRoot_.empty()) return;
  const fs::path innermost = kind_ == TCaptureKind::Mp4 ? Utf8Path(outputPath_).parent_path()
                                                        : Utf8Path(outputPath_);
  std::error_code error;
  for (fs::path at = innermost; !at.empty(); at = at.parent_path()) {
    if (!fs::remove(at, error) || error || at == createdRoot_) break;
  }
  createdRoot_.clear();
}

// The soundtrack up to the end of frame endFrame - 1: music sample i plays at i / rate
// seconds, the moment frame i * fps / rate is shown. Past the music's end, silence.
bool TVideoCapture::WriteSoundtrackSpan(int64_t endFrame) {
  const int64_t endSample = endFrame * CaptureSoundRate / fps_;
  while (soundtrack_.FramesWritten() < endSample) {
    // A looping capture starts the music again with each loop's first frame, as a live
    // --loop does: the music of one loop is cut, or followed by silence, at its end.
    if (loopFrames_ > 0 && soundtrack_.FramesWritten() == nextLoopSample_) {
      ++loopsStarted_;
      nextLoopSample_ = loopsStarted_ * loopFrames_ * CaptureSoundRate / fps_;
      musicEnded_ = music_ == nullptr || !SeekSoundStream(music_, 0);
    }
    const int64_t stop = loopFrames_ > 0 ? std::min(endSample, nextLoopSample_) : endSample;
    if (!WriteMusicUntil(stop)) return false;
  }
  return true;
}

bool TVideoCapture::WriteMusicUntil(int64_t endSample) {
  // The music is decoded a piece at a time, as the soundtrack grows.
  constexpr int64_t PieceFrames = 4096;
  int16_t piece[PieceFrames * 2];
  while (!musicEnded_ && soundtrack_.FramesWritten() < endSample) {
    const int64_t got = ReadSoundStream(
        music_, piece, std::min(PieceFrames, endSample - soundtrack_.FramesWritten()));
    if (got < 0) std::fprintf(stderr, "VideoCapture: the music cannot be decoded further; silence from here\n");
    if (got <= 0) musicEnded_ = true;
    if (got > 0 && !soundtrack_.Append(piece, got)) return false;
  }
  return soundtrack_.AppendSilence(endSample - soundtrack_.FramesWritten());
}

bool TVideoCapture::StartEncoder() {
  const std::string ffmpeg = FindProgramOnPath("ffmpeg");
  const std::string size = std::to_string(OutputWidth()) + "x" + std::to_string(OutputHeight());
  const std::string rate = std::to_string(fps_);
  // -shortest: an interrupted capture ends with its last frame, not with the music.
  const std::vector<std::string> arguments = {
      ffmpeg,   "-hide_banner", "-loglevel", "error",   "-nostats", "-y",
      "-f",     "rawvideo",     "-pix_fmt",  "rgb24",   "-video_size", size,
      "-framerate", rate,       "-i",        "pipe:0",  "-i",       soundtrack_.TemporaryPath(),
      "-map",   "0:v:0",        "-map",      "1:a:0",   "-c:v",     "libx264",
      "-preset", preset_,       "-crf",      "18",      "-pix_fmt", "yuv420p",
      "-c:a",   "aac",          "-b:a",      "192k",    "-shortest", "-movflags",
      "+faststart", "-f",       "mp4",       video_.TemporaryPath};
  std::string error;
  if (!StartWithInputPipe(arguments, encoder_, error)) {
    std::fprintf(stderr, "VideoCapture: [%s] cannot start: %s\n", ffmpeg.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool TVideoCapture::StopEncoder() {
  std::string failure;
  if (WaitForChild(encoder_, failure)) return true;
  std::fprintf(stderr, "VideoCapture: ffmpeg failed (%s)\n", failure.c_str());
  return false;
}

bool TVideoCapture::AddFrame() {
  if (!begun_ || framesDone_ >= endFrame_) return false;
  failed_ = true;  // until this frame is handed over
  size_t slot = 0;
  {
    std::unique_lock<std::mutex> lock(writer_.lock);
    writer_.wake.wait(lock, [&] { return !writer_.free.empty() || writer_.failed; });
    if (writer_.failed) return false;  // the writer said why
    slot = writer_.free.back();
    writer_.free.pop_back();
  }
  TPendingFrame& frame = writer_.frames[slot];
  if (!ReadFramePixels(frame.pixels.data(), OutputWidth(), OutputHeight())) {
    std::fprintf(stderr, "VideoCapture: cannot read the picture back\n");
    std::lock_guard<std::mutex> lock(writer_.lock);
    writer_.free.push_back(slot);
    return false;
  }
  frame.number = framesDone_;
  {
    std::lock_guard<std::mutex> lock(writer_.lock);
    writer_.ready.push_back(slot);
  }
  writer_.wake.notify_all();
  ++framesDone_;
  failed_ = false;
  const int64_t done = framesDone_ - firstFrame_;
  if (done == 1) firstFrameSeconds_ = SteadySeconds();
  if (!estimateShown_ && (done == EstimateFrames || framesDone_ == endFrame_)) ShowEstimate();
  ShowProgress(false);
  return true;
}

// The whole time from the rate of the first frames after the first. Later scenes may draw
// slower or faster than the first ones; the progress bar follows the rate as it goes.
void TVideoCapture::ShowEstimate() {
  estimateShown_ = true;
  const double now = SteadySeconds();
  const int64_t done = framesDone_ - firstFrame_, total = endFrame_ - firstFrame_;
  double estimate = now - startSeconds_;  // a capture of one frame: what it took
  if (done > 1)
    estimate = firstFrameSeconds_ - startSeconds_ +
               double(total - 1) * (now - firstFrameSeconds_) / double(done - 1);
  // Below a bar that is redrawn in place, not after it.
  std::fprintf(stderr,
               "%sVideoCapture: about %s in all for %lld frames (%.1f a second, judged by the first %lld)\n",
               progressOnTerminal_ && lastProgressSeconds_ >= 0 ? "\n" : "",
               MinutesSeconds(estimate).c_str(), static_cast<long long>(total),
               double(total) / std::max(1e-6, estimate), static_cast<long long>(done));
  std::fflush(stderr);
}

void TVideoCapture::ShowProgress(bool last) {
  const double now = SteadySeconds();
  // Four updates a second on a terminal; in a log, a line every ten seconds.
  const double interval = progressOnTerminal_ ? 0.25 : 10.0;
  if (!last && lastProgressSeconds_ >= 0 && now - lastProgressSeconds_ < interval) return;
  lastProgressSeconds_ = now;
  const double elapsed = std::max(1e-6, now - startSeconds_);
  const int64_t done = framesDone_ - firstFrame_, total = endFrame_ - firstFrame_;
  const double framesPerSecond = double(done) / elapsed;
  const double left = framesPerSecond > 0 ? double(total - done) / framesPerSecond : 0.0;
  constexpr int BarWidth = 30;
  const int filled = total > 0 ? int(BarWidth * done / total) : BarWidth;
  std::fprintf(stderr, "%s[%s%s] %lld/%lld frames  %.1f fps  %s left%s",
               progressOnTerminal_ ? "\r" : "", std::string(size_t(filled), '#').c_str(),
               std::string(size_t(BarWidth - filled), '-').c_str(),
               static_cast<long long>(done), static_cast<long long>(total), framesPerSecond, MinutesSeconds(left).c_str(),
               progressOnTerminal_ && !last ? "" : "\n");
  std::fflush(stderr);
}

// The writer threads: each encodes a frame while the next ones draw, and frames leave in
// the order they were drawn, to ffmpeg's pipe or as PNG files with the soundtrack up to
// them. Until StopWriter only these threads touch the outputs, one frame's turn at a time.
void TVideoCapture::WriteFrames() {
  for (;;) {
    size_t slot = 0;
    {
      std::unique_lock<std::mutex> lock(writer_.lock);
      writer_.wake.wait(lock, [&] { return !writer_.ready.empty() || writer_.stop; });
      if (writer_.ready.empty()) return;  // stopped, and everything handed over is written
      slot = writer_.ready.front();
      writer_.ready.pop_front();
    }
    const TPendingFrame& frame = writer_.frames[slot];
    const int64_t number = frame.number;
    const bool png = kind_ == TCaptureKind::PngDirectory;
    TOutputFile frameFile;
    bool staged = true;
    if (png) {
      const std::vector<uint8_t> bytes =
          EncodePNG(frame.pixels.data(), OutputWidth(), OutputHeight(), 3, TPNGCompression::Fast);
      {
        // The picture is in bytes now: its slot can take the next frame.
        std::lock_guard<std::mutex> lock(writer_.lock);
        writer_.free.push_back(slot);
      }
      writer_.wake.notify_all();
      // Written and on the disk before its turn, so the two threads wait for the disk side
      // by side and not one after the other; the turn only gives the frames their names in
      // order.
      const std::string path = outputPath_ + "/" + FrameFileName(number);
      staged = !bytes.empty() && CreateOutputFile(path, frameFile) &&
               std::fwrite(bytes.data(), 1, bytes.size(), frameFile.File) == bytes.size() &&
               FlushToDisk(frameFile.File);
      if (!staged) {
        std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", path.c_str(),
                     bytes.empty() ? "cannot encode" : FileErrorText(errno).c_str());
        AbandonOutputFile(frameFile);
      }
    }
    bool turn = false;
    {
      std::unique_lock<std::mutex> lock(writer_.lock);
      writer_.wake.wait(lock, [&] { return writer_.nextToWrite == number || writer_.failed; });
      turn = !writer_.failed;
    }
    bool written = turn && staged;
    if (written && !png) {
      written = WriteSoundtrackSpan(std::min(totalFrames_, number + 1 + SoundtrackLeadFrames()));
      if (written && !WriteToChild(encoder_, frame.pixels.data(), frame.pixels.size())) {
        std::fprintf(stderr, "VideoCapture: ffmpeg stopped taking frames\n");
        written = false;
      }
    } else if (written) {
      // The soundtrack grows with the frames on disk; after a failure Finish cuts it back to
      // the last frame written. The directory is synced once at the end: a power cut may
      // lose the last frames' names, never a frame's bytes.
      written = firstFrame_ > 0 || WriteSoundtrackSpan(number + 1);
      if (written && !FinishOutputFile(frameFile, false, TFinish::ReplaceUnsynced)) {
        std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", frameFile.FinalPath.c_str(),
                     FileErrorText(errno).c_str());
        written = false;
      }
    }
    if (png && !written) AbandonOutputFile(frameFile);
    {
      std::lock_guard<std::mutex> lock(writer_.lock);
      if (!png) writer_.free.push_back(slot);
      if (written) {
        ++writer_.written;
        ++writer_.nextToWrite;
      } else {
        // Nothing more is written: the frames on disk stay a run from the first.
        writer_.failed = true;
        writer_.ready.clear();
      }
    }
    writer_.wake.notify_all();
    if (!written) return;
  }
}

void TVideoCapture::StartWriter() {
  // ffmpeg takes frames one at a time; two PNG encoders keep up when one frame takes
  // longer to encode than the next one to draw.
  const size_t threads = kind_ == TCaptureKind::Mp4 ? 1 : 2;
  // A few frames in flight: enough to keep every side busy, little memory (1.4 MB each
  // at 800x600).
  const size_t framesInFlight = threads + 2;
  writer_.frames.assign(framesInFlight, TPendingFrame{});
  writer_.free.clear();
  writer_.ready.clear();
  for (size_t i = 0; i < framesInFlight; ++i) {
    writer_.frames[i].pixels.resize(size_t(OutputWidth()) * size_t(OutputHeight()) * 3);
    writer_.free.push_back(i);
  }
  writer_.stop = false;
  writer_.failed = false;
  writer_.written = 0;
  writer_.nextToWrite = firstFrame_;
  writer_.threads.clear();
  for (size_t i = 0; i < threads; ++i)
    writer_.threads.emplace_back(&TVideoCapture::WriteFrames, this);
}

// Waits until every frame handed over is written; false when one could not be.
bool TVideoCapture::StopWriter() {
  if (writer_.threads.empty()) return true;
  {
    std::lock_guard<std::mutex> lock(writer_.lock);
    writer_.stop = true;
  }
  writer_.wake.notify_all();
  for (std::thread& thread : writer_.threads) thread.join();
  writer_.threads.clear();
  return !writer_.failed;
}

bool TVideoCapture::Finish(bool interrupted) {
  if (!begun_) return false;
  begun_ = false;
  const bool framesWritten = StopWriter();
  // What is on disk or in the video: the frames the writer got out before any failure.
  framesDone_ = firstFrame_ + writer_.written;
  if (interrupted && writer_.written == 0 && !failed_ && framesWritten) return FinishEmpty();
  ShowProgress(true);
  const double seconds = SteadySeconds() - startSeconds_;
  bool ok = !failed_ && framesWritten;
  if (kind_ == TCaptureKind::Mp4) {
    ok = StopEncoder() && ok && framesDone_ > 0;
    if (ok && !Mp4Complete(video_.TemporaryPath)) {
      std::fprintf(stderr, "VideoCapture: ffmpeg did not finish the file\n");
      ok = false;
    }
    soundtrack_.Discard();
    // The video replaces only what had its name when this capture began, never one that
    // another capture to the same name made meanwhile.
    const bool videoExisted = !videoStamp_.empty();
    bool madeMeanwhile = ok && videoExisted && FileStamp(outputPath_) != videoStamp_;
    if (ok && !madeMeanwhile &&
        !FinishOutputFile(video_, false, videoExisted ? TFinish::Replace : TFinish::New)) {
      madeMeanwhile = errno == EEXIST;
      if (!madeMeanwhile)
        std::fprintf(stderr, "VideoCapture: [%s] cannot write: %s\n", outputPath_.c_str(),
                     FileErrorText(errno).c_str());
      ok = false;
    }
    if (madeMeanwhile) {
      std::fprintf(stderr, "VideoCapture: [%s] was made by another capture meanwhile; this one "
                           "is not kept\n", outputPath_.c_str());
      ok = false;
    }
    if (!ok) AbandonOutputFile(video_);
  } else {
    if (firstFrame_ == 0) {
      // A range that ends early still carries the whole capture's music for the join.
      if (ok && !interrupted && endFrame_ < totalFrames_) ok = WriteSoundtrackSpan(totalFrames_);
      // After a failure the soundtrack ends where the frames on disk do.
      if (!ok && soundtrack_.IsOpen()) soundtrack_.KeepUpTo(framesDone_ * CaptureSoundRate / fps_);
      ok = soundtrack_.Close() && ok;
    }
    SyncDirectory(outputPath_);  // the frames' names, renamed in unsynced
  }
  const int64_t written = framesDone_ - firstFrame_;
  const double videoSeconds = double(written) / fps_;
  if (!ok && kind_ == TCaptureKind::Mp4)
    std::fprintf(stderr, "VideoCapture: failed after %lld frames; no video written to %s\n",
                 static_cast<long long>(written), outputPath_.c_str());
  else if (!ok)
    std::fprintf(stderr, "VideoCapture: failed after %lld frames; the frames in %s are complete up to there\n",
                 static_cast<long long>(written), outputPath_.c_str());
  else
    std::fprintf(stderr, "VideoCapture: %s%lld frames (%.2f s of video at %d fps) in %s, %.1f frames a second\n",
                 interrupted ? "interrupted; kept " : "", static_cast<long long>(written),
                 videoSeconds, fps_, outputPath_.c_str(),
                 seconds > 0 ? double(written) / seconds : 0.0);
  // A range prints no join: its directory is complete only when every range is.
  if (ok && kind_ == TCaptureKind::PngDirectory && written > 0 && !IsRange()) {
    const std::string joined = outputPath_ + ".mp4";
    std::printf(
        "ffmpeg -framerate %d -i %s -i %s -c:v libx264 -preset fast -crf 18 -pix_fmt yuv420p "
        "-c:a aac -b:a 192k -shortest %s\n",
        fps_, QuoteForShell(FramePattern(outputPath_)).c_str(),
        QuoteForShell(outputPath_ + "/music.wav").c_str(), QuoteForShell(joined).c_str());
    std::fflush(stdout);
  }
  return ok;
}

// Stopped before a frame was handed over: nothing of this capture is left behind.
bool TVideoCapture::FinishEmpty() {
  namespace fs = std::filesystem;
  if (kind_ == TCaptureKind::Mp4) {
    std::string ignored;
    WaitForChild(encoder_, ignored);  // an encoder without frames fails; nothing to say
    AbandonOutputFile(video_);
  }
  soundtrack_.Discard();
  std::error_code error;
  if (settingsMade_ && ForeignEntry(outputPath_, 0, 0).empty() &&
      std::distance(fs::directory_iterator(Utf8Path(outputPath_), error), fs::directory_iterator()) == 1)
    fs::remove(Utf8Path(outputPath_ + "/" + SettingsFileName), error);
  RemoveMadeDirectories();
  std::fprintf(stderr, "VideoCapture: interrupted before the first frame; nothing written\n");
  return true;
}
