// kivera-datagen: writes the demo's whole data directory.
//
//   kivera-datagen [--config FILE] OUTPUT_DIR
//
// Every picture, model, the music and its sync track, the same bytes on every run (fixed
// seeds, no clock). The words, colours, fonts and musical choices come from FILE (see
// kivera6.ini beside this file); without it they are Kivera 6's. The music is composed on
// a second thread while the pictures and models are drawn. Everything is written into a
// fresh directory beside OUTPUT_DIR and moved into place only when all of it is there, so
// a bad config or a failure part-way leaves OUTPUT_DIR as it was.
// Exit codes: 0 done, 1 the data could not be made or written, 2 bad command line or config.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Files.h"
#include "tools/datagen/Config.h"
#include "tools/datagen/Models.h"
#include "tools/datagen/Mp3Writer.h"
#include "tools/datagen/Music.h"
#include "tools/datagen/Pictures.h"
#include "time/SyncWriter.h"

namespace {
const char* const Usage =
    "usage: kivera-datagen [--config FILE] OUTPUT_DIR\n"
    "Writes every picture, model, the music and the sync track of the demo into OUTPUT_DIR.\n"
    "  --config FILE  the invitation's words, colours, fonts and music (example:\n"
    "                 tools/datagen/kivera6.ini); without it, Kivera 6's\n"
    "  --help         this text\n"
    "Exit code 0 when done, 1 when the data cannot be made or written, 2 for a bad command\n"
    "line or config (then nothing is written).\n";

struct TOptions {
  std::string ConfigPath;
  std::string Directory;
};

// False with a message on stderr for a bad command line; help is true for --help.
bool ParseOptions(int argc, char** argv, TOptions& options, bool& help) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
      help = true;
      return true;
    } else if (!optionsEnd && arg == "--config") {
      if (i + 1 >= argc || !options.ConfigPath.empty()) {
        std::fprintf(stderr, "kivera-datagen: --config needs one FILE\n");
        return false;
      }
      options.ConfigPath = argv[++i];
    } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "kivera-datagen: unknown option '%s'\n", arg.c_str());
      return false;
    } else if (options.Directory.empty()) {
      options.Directory = arg;
    } else {
      std::fprintf(stderr, "kivera-datagen: one OUTPUT_DIR only ('%s' is a second)\n", arg.c_str());
      return false;
    }
  }
  if (options.Directory.empty()) {
    std::fprintf(stderr, "kivera-datagen: no OUTPUT_DIR given\n");
    return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Removes a directory tree that this program made (files and folders only).
void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      if (IsDirectory(child)) RemoveTree(child);
      else unlink(child.c_str());
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// A font of the config: a file path is used as given; "Family:Style" is looked up and,
// when the machine has no such family, falls back to Kivera 6's face for that role.
std::string ResolveFont(const std::string& spec, const std::string& fallback, const char* role) {
  if (spec.find('/') != std::string::npos) return spec;
  auto lookUp = [](const std::string& pattern) {
    const size_t colon = pattern.find(':');
    const std::string family = pattern.substr(0, colon);
    const std::string style = colon == std::string::npos ? "Regular" : pattern.substr(colon + 1);
    return FindFontFile(family, style);
  };
  try {
    return lookUp(spec);
  } catch (const std::runtime_error&) {
    std::printf("  note: no font \"%s\" on this machine; %s use \"%s\"\n", spec.c_str(), role, fallback.c_str());
    return lookUp(fallback);
  }
}

void Save(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = directory + "/" + name;
  if (!WriteFileBytes(path, bytes)) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  std::printf("  %-26s %9zu bytes\n", name.c_str(), bytes.size());
}

// Draws and composes everything into directory (which exists, with overlays/ in it).
void Generate(const TArt& artIn, const std::string& directory) {
  TArt art = artIn;
  std::exception_ptr musicError;
  TMusic music;
  std::vector<uint8_t> mp3, sync;
  std::thread composer([&] {
    try {
      music = ComposeMusic(art.Invitation);
      mp3 = EncodeMp3(music.Left, music.Right, MusicSampleRate, 192);
      sync = EncodeSync(music.Sync);
    } catch (...) {
      musicError = std::current_exception();
    }
  });

  std::exception_ptr drawError;
  try {
    for (const TPictureJob& job : PictureJobs()) Save(directory, job.Path, RenderPicture(job, art));
    for (const TModelJob& job : ModelJobs()) Save(directory, job.Path, Encode3DS(job.Build()));
  } catch (...) {
    drawError = std::current_exception();
  }
  composer.join();
  if (drawError) std::rethrow_exception(drawError);
  if (musicError) std::rethrow_exception(musicError);
  Save(directory, "music.mp3", mp3);
  Save(directory, "music.snc", sync);
  for (const std::string& note : art.Notes) std::printf("  note: %s\n", note.c_str());
  std::printf("  music: %.2f s, %.1f LUFS integrated, sample peak %.2f dBFS (before encoding)\n",
              double(music.Left.size()) / MusicSampleRate, music.LoudnessLufs, music.PeakDb);
}

constexpr const char* ManifestName = ".generated";

// FNV-1a: enough to tell whether a file still holds the bytes we wrote.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What the last run wrote, name -> fingerprint, so that a file changed since (a retimed
// music.snc) is left alone. No manifest: everything there is an older run's output.
struct TManifest {
  bool present = false;  // there was one when this run started
  std::map<std::string, uint64_t> files;
};

TManifest ReadManifest(const std::string& directory) {
  TManifest manifest;
  std::ifstream in(directory + "/" + ManifestName);
  if (!in) return manifest;
  manifest.present = true;
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (line.empty() || line[0] == '#' || space == std::string::npos) continue;
    manifest.files[line.substr(space + 1)] = std::strtoull(line.substr(0, space).c_str(), nullptr, 16);
  }
  return manifest;
}

void WriteManifest(const std::string& directory, const TManifest& manifest) {
  std::string text = "# kivera-datagen: what it wrote last (FNV-1a 64 of the bytes, name).\n"
                     "# A file whose bytes differ was changed by hand and is never overwritten.\n";
  for (const auto& [name, hash] : manifest.files) {
    char line[32];
    std::snprintf(line, sizeof line, "%016llx ", static_cast<unsigned long long>(hash));
    text += line + name + "\n";
  }
  const std::string path = directory + "/" + ManifestName;
  if (!WriteFileBytes(path + ".part", std::vector<uint8_t>(text.begin(), text.end())) ||
      std::rename((path + ".part").c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

// Moves every file of the finished directory into target, which may not exist yet.
void MoveIntoPlace(const std::string& finished, const std::string& target) {
  if (!IsDirectory(target)) {
    if (std::rename(finished.c_str(), target.c_str()) != 0)
      throw std::runtime_error("cannot move the data to " + target + ": " + std::strerror(errno));
    TManifest manifest;
    for (const TPictureJob& job : PictureJobs())
      if (const auto bytes = ReadWholeFile(target + "/" + job.Path)) manifest.files[job.Path] = Fingerprint(*bytes);
    for (const TModelJob& job : ModelJobs())
      if (const auto bytes = ReadWholeFile(target + "/" + job.Path)) manifest.files[job.Path] = Fingerprint(*bytes);
    for (const char* name : {"music.mp3", "music.snc"})
      if (const auto bytes = ReadWholeFile(target + "/" + name)) manifest.files[name] = Fingerprint(*bytes);
    WriteManifest(target, manifest);
    return;
  }
  std::vector<std::string> names;
  for (const TPictureJob& job : PictureJobs()) names.push_back(job.Path);
  for (const TModelJob& job : ModelJobs()) names.push_back(job.Path);
  names.insert(names.end(), {"music.mp3", "music.snc"});
  if (!IsDirectory(target + "/overlays") && mkdir((target + "/overlays").c_str(), 0777) != 0)
    throw std::runtime_error("cannot create " + target + "/overlays: " + std::strerror(errno));
  // A file changed by hand since the last run (a retimed music.snc) keeps its bytes and gets
  // a new time, so the build does not run the generator again for it.
  TManifest manifest = ReadManifest(target);
  for (const std::string& name : names) {
    const std::string from = finished + "/" + name, to = target + "/" + name;
    const auto existing = ReadWholeFile(to);
    if (existing && manifest.present) {
      const auto known = manifest.files.find(name);
      const auto made = ReadWholeFile(from);
      if (made && *existing != *made &&
          (known == manifest.files.end() || known->second != Fingerprint(*existing))) {
        utimensat(AT_FDCWD, to.c_str(), nullptr, 0);
        std::fprintf(stderr,
                     "kivera-datagen: left %s as it is: it was changed after it was generated "
                     "(delete it to get the generated one back)\n",
                     to.c_str());
        continue;
      }
    }
    const auto made = ReadWholeFile(from);
    if (std::rename(from.c_str(), to.c_str()) != 0)
      throw std::runtime_error("cannot move " + name + " into " + target + ": " + std::strerror(errno));
    if (made) manifest.files[name] = Fingerprint(*made);
    WriteManifest(target, manifest);  // at once: a later failure must not make this look edited
  }
  RemoveTree(finished);
}
}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  bool help = false;
  if (!ParseOptions(argc, argv, options, help)) {
    std::fputs(Usage, stderr);
    return 2;
  }
  if (help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  std::string directory = options.Directory;
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();

  TArt art;
  try {
    if (!options.ConfigPath.empty()) art.Invitation = ReadConfigFile(options.ConfigPath);
    const TInvitation kivera6;
    art.Fonts.Title = ResolveFont(art.Invitation.TitleFont, kivera6.TitleFont, "titles");
    art.Fonts.Body = ResolveFont(art.Invitation.BodyFont, kivera6.BodyFont, "body text");
    art.Fonts.Small = ResolveFont(art.Invitation.SmallFont, kivera6.SmallFont, "small text");
    for (const std::string* font : {&art.Fonts.Title, &art.Fonts.Body, &art.Fonts.Small}) {
      try {
        TFont check(*font);
      } catch (const std::runtime_error&) {
        throw TConfigError(options.ConfigPath + ": [look] " + *font + ": not a font file FreeType can read");
      }
    }
  } catch (const TConfigError& error) {
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }

  // The fresh directory sits beside the target, on the same file system, so the moves
  // at the end are renames.
  const size_t slash = directory.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
  const std::string base = slash == std::string::npos ? directory : directory.substr(slash + 1);
  std::string scratch = parent + "/." + base + ".new-XXXXXX";
  if (!mkdtemp(scratch.data()) || mkdir((scratch + "/overlays").c_str(), 0777) != 0) {
    std::fprintf(stderr, "kivera-datagen: cannot create a directory beside %s: %s\n", directory.c_str(),
                 std::strerror(errno));
    return 1;
  }
  const mode_t mask = umask(0);
  umask(mask);
  chmod(scratch.c_str(), 0777 & ~mask);  // mkdtemp's 0700 would otherwise become the target's
  try {
    Generate(art, scratch);
    MoveIntoPlace(scratch, directory);
  } catch (const std::exception& error) {
    RemoveTree(scratch);
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }
  return 0;
}
