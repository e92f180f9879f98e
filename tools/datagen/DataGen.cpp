// kivera-datagen: writes the demo's whole data directory.
//
//   kivera-datagen OUTPUT_DIR
//
// Every picture, model, the music and its sync track, the same bytes on every run (fixed
// seeds, no clock). The music is composed on a second thread while the pictures and models
// are drawn. Each file is written under a temporary name and renamed, so an interrupted
// run never leaves a complete-looking file behind. ".generated" records what was written, so
// a file changed by hand since (a retimed music.snc) is kept and named on stderr instead.
#include <fcntl.h>
#include <sys/stat.h>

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
#include "tools/datagen/Models.h"
#include "tools/datagen/Mp3Writer.h"
#include "tools/datagen/Music.h"
#include "tools/datagen/Pictures.h"
#include "time/SyncWriter.h"

namespace {
bool MakeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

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

// Writes name unless a person changed it since the last run; that file keeps its bytes (and
// gets a new time, so the build does not run the generator again for it).
void Save(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes,
          TManifest& manifest) {
  const std::string path = directory + "/" + name;
  if (const auto existing = ReadWholeFile(path); existing && *existing != bytes) {
    const auto known = manifest.files.find(name);
    const bool changedByHand =
        manifest.present && (known == manifest.files.end() || known->second != Fingerprint(*existing));
    if (changedByHand) {
      utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
      std::fprintf(stderr,
                   "kivera-datagen: left %s as it is: it was changed after it was generated "
                   "(delete it to get the generated one back)\n",
                   path.c_str());
      return;
    }
  }
  const std::string temporary = path + ".part";
  if (!WriteFileBytes(temporary, bytes) || std::rename(temporary.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  manifest.files[name] = Fingerprint(bytes);
  WriteManifest(directory, manifest);  // at once: a later failure must not make this look edited
  std::printf("  %-26s %9zu bytes\n", name.c_str(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kivera-datagen OUTPUT_DIR\n");
    return 2;
  }
  const std::string directory = argv[1];
  if (!MakeDirectory(directory) || !MakeDirectory(directory + "/overlays")) {
    std::fprintf(stderr, "kivera-datagen: cannot create %s: %s\n", directory.c_str(), std::strerror(errno));
    return 1;
  }
  try {
    TManifest manifest = ReadManifest(directory);
    TFontFiles fonts;
    fonts.SansBold = FindFontFile("DejaVu Sans", "Bold");
    fonts.Sans = FindFontFile("DejaVu Sans", "Book");
    fonts.Serif = FindFontFile("Liberation Serif", "Regular");
    fonts.SerifItalic = FindFontFile("Liberation Serif", "Italic");

    std::exception_ptr musicError;
    TMusic music;
    std::vector<uint8_t> mp3, sync;
    std::thread composer([&] {
      try {
        music = ComposeMusic();
        mp3 = EncodeMp3(music.Left, music.Right, MusicSampleRate, 192);
        sync = EncodeSync(music.Sync);
      } catch (...) {
        musicError = std::current_exception();
      }
    });

    std::exception_ptr drawError;
    try {
      for (const TPictureJob& job : PictureJobs()) Save(directory, job.Path, RenderPicture(job, fonts), manifest);
      for (const TModelJob& job : ModelJobs()) Save(directory, job.Path, Encode3ds(job.Build()), manifest);
    } catch (...) {
      drawError = std::current_exception();
    }
    composer.join();
    if (drawError) std::rethrow_exception(drawError);
    if (musicError) std::rethrow_exception(musicError);
    Save(directory, "music.mp3", mp3, manifest);
    Save(directory, "music.snc", sync, manifest);
    std::printf("  music: %.2f s, %.1f LUFS integrated, sample peak %.2f dBFS (before encoding)\n",
                double(music.Left.size()) / MusicSampleRate, music.LoudnessLufs, music.PeakDb);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }
  return 0;
}
