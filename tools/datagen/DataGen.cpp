// kivera-datagen: writes the demo's whole data directory.
//
//   kivera-datagen OUTPUT_DIR
//
// Every picture, model, the music and its sync track, the same bytes on every run (fixed
// seeds, no clock). The music is composed on a second thread while the pictures and models
// are drawn. Each file is written under a temporary name and renamed, so an interrupted
// run never leaves a complete-looking file behind.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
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

void Save(const std::string& directory, const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = directory + "/" + name;
  const std::string temporary = path + ".part";
  if (!WriteFileBytes(temporary, bytes) || std::rename(temporary.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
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
      for (const TPictureJob& job : PictureJobs()) Save(directory, job.Path, RenderPicture(job, fonts));
      for (const TModelJob& job : ModelJobs()) Save(directory, job.Path, Encode3ds(job.Build()));
    } catch (...) {
      drawError = std::current_exception();
    }
    composer.join();
    if (drawError) std::rethrow_exception(drawError);
    if (musicError) std::rethrow_exception(musicError);
    Save(directory, "music.mp3", mp3);
    Save(directory, "music.snc", sync);
    std::printf("  music: %.2f s, %.1f LUFS integrated, sample peak %.2f dBFS (before encoding)\n",
                double(music.Left.size()) / MusicSampleRate, music.LoudnessLufs, music.PeakDb);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }
  return 0;
}
