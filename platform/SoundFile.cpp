#include "platform/SoundFile.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace {
// The mixer decodes only while it is open; this opens it without touching a real device
// when nothing else has, and undoes exactly what it did.
class TMixerForDecoding {
 public:
  explicit TMixerForDecoding(int32_t rate) {
    int openRate = 0, openChannels = 0;
    Uint16 openFormat = 0;
    if (Mix_QuerySpec(&openRate, &openFormat, &openChannels) != 0) {
      usable_ = openRate == rate && openFormat == AUDIO_S16SYS && openChannels == 2;
      if (!usable_) std::fprintf(stderr, "SoundFile: the output plays another format\n");
      return;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
      SDL_ResetHint(SDL_HINT_AUDIODRIVER);
      if (!started) {
        std::fprintf(stderr, "SoundFile: %s\n", SDL_GetError());
        return;
      }
      startedAudio_ = true;
    }
    // No allowed changes: the samples must come out in exactly this format.
    if (Mix_OpenAudioDevice(rate, AUDIO_S16SYS, 2, 4096, nullptr, 0) != 0) {
      std::fprintf(stderr, "SoundFile: %s\n", Mix_GetError());
      return;
    }
    Mix_Init(MIX_INIT_MP3);
    openedMixer_ = true;
    usable_ = true;
  }
  ~TMixerForDecoding() {
    if (openedMixer_) {
      Mix_CloseAudio();
      Mix_Quit();
    }
    if (startedAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  TMixerForDecoding(const TMixerForDecoding&) = delete;
  TMixerForDecoding& operator=(const TMixerForDecoding&) = delete;
  bool Usable() const { return usable_; }

 private:
  bool usable_ = false;
  bool startedAudio_ = false;
  bool openedMixer_ = false;
};
}  // namespace

bool DecodeSoundFile(const std::string& fileName, int32_t rate, TDecodedSound& sound) {
  sound = TDecodedSound();
  if (!FileExists(fileName)) {
    std::fprintf(stderr, "SoundFile: [%s] cannot open\n", fileName.c_str());
    return false;
  }
  TMixerForDecoding mixer(rate);
  if (!mixer.Usable()) return false;
  Mix_Chunk* chunk = Mix_LoadWAV(NativePath(fileName).c_str());
  if (!chunk) {
    std::fprintf(stderr, "SoundFile: [%s] %s\n", fileName.c_str(), Mix_GetError());
    return false;
  }
  sound.Rate = rate;
  sound.Channels = 2;
  sound.Samples.resize(chunk->alen / sizeof(int16_t));
  std::memcpy(sound.Samples.data(), chunk->abuf, sound.Samples.size() * sizeof(int16_t));
  Mix_FreeChunk(chunk);
  return true;
}
