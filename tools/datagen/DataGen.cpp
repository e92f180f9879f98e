// kivera-datagen: writes the demo's whole data directory.
//
//   kivera-datagen [--config FILE] OUTPUT_DIR
//
// Every picture, model, the music and its sync track, the same bytes on every run (fixed
// seeds, no clock). The words, colours, fonts and musical choices come from FILE (see
// kivera6.ini beside this file); without it they are Kivera 6's. The music is composed on
// a second thread while the pictures and models are drawn. Everything is written into a
// fresh directory beside OUTPUT_DIR, which then takes OUTPUT_DIR's place whole
// (DataDirectory), so a bad config, a failure or a kill at any moment leaves OUTPUT_DIR as
// it was or wholly new.
// Exit codes: 0 done, 1 the data could not be made or written, 2 bad command line or config.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/DemoTitle.h"
#include "platform/Files.h"
#include "tools/datagen/Config.h"
#include "tools/datagen/DataDirectory.h"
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
  Save(directory, DemoTitleFile, DemoTitleBytes(WindowTitleText(art.Invitation)));
  for (const std::string& note : art.Notes) std::printf("  note: %s\n", note.c_str());
  if (const std::string note = LengthNote(art.Invitation); !note.empty())
    std::printf("  note: %s\n", note.c_str());
  // The demo's length is the music's: the file's half second of silence after it is no part of it.
  const double musicSeconds = MusicSeconds(art.Invitation.Tempo, art.Invitation.ExtraBlocks);
  const double silenceSeconds = double(music.Left.size()) / MusicSampleRate - musicSeconds;
  std::printf("  music: %.2f s, %.1f LUFS integrated, sample peak %.2f dBFS (before encoding; "
              "the file adds %.2f s of silence)\n",
              musicSeconds, music.LoudnessLufs, music.PeakDb, silenceSeconds);
}

// Every file the generator writes, relative to the data directory.
std::vector<std::string> GeneratedNames() {
  std::vector<std::string> names;
  for (const TPictureJob& job : PictureJobs()) names.push_back(job.Path);
  for (const TModelJob& job : ModelJobs()) names.push_back(job.Path);
  names.insert(names.end(), {"music.mp3", "music.snc", DemoTitleFile});
  return names;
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
    const std::pair<const std::string*, const char*> fonts[] = {
        {&art.Fonts.Title, "title_font"}, {&art.Fonts.Body, "body_font"}, {&art.Fonts.Small, "small_font"}};
    for (const auto& [font, key] : fonts) {
      try {
        TFont check(*font);
      } catch (const std::runtime_error& error) {
        throw ConfigProblem(options.ConfigPath, art.Invitation, "look", key, *font + ": " + error.what());
      }
    }
  } catch (const TConfigError& error) {
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }

  // Everything about the place is found out before the data is made.
  const std::vector<std::string> names = GeneratedNames();
  TDataTarget target;
  std::string scratch;
  try {
    target = CheckDataTarget(directory, names);
    RemoveLeftoverScratch(target);
    scratch = BeginScratch(target);
  } catch (const std::exception& error) {
    AbandonScratch();
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }
  try {
    Generate(art, scratch);
    CommitScratch(target, names);
  } catch (const std::exception& error) {
    AbandonScratch();
    std::fprintf(stderr, "kivera-datagen: %s\n", error.what());
    return 1;
  }
  return 0;
}
