#include "platform/SoundOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <vector>

#include "platform/Files.h"

struct TSound {
  Mix_Chunk* chunk;
  Mix_Chunk tail = {};  // the part after a start position; borrows chunk's samples
};

namespace {
struct TSoundOutputState {
  bool open = false;            // Mix_OpenAudio succeeded
  std::vector<TSound*> sounds;  // every loaded sound, freed with the output
};
TSoundOutputState output;
}  // namespace

bool OpenSoundOutput(int32_t rate) {
  if (output.open) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "SoundOutput: %s\n", SDL_GetError());
    return false;
  }
  if (Mix_OpenAudio(rate, AUDIO_S16SYS, 2, 2048) != 0) {
    std::fprintf(stderr, "SoundOutput: %s\n", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_Init(MIX_INIT_MP3);
  output.open = true;
  return true;
}

bool SoundOutputOpen() { return output.open; }

void CloseSoundOutput() {
  if (!output.open) return;
  Mix_HaltChannel(-1);
  for (TSound* sound : output.sounds) {
    Mix_FreeChunk(sound->chunk);
    delete sound;
  }
  output.sounds.clear();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  output.open = false;
}

TSound* LoadSound(const std::string& fileName) {
  if (!output.open) return nullptr;
  if (!FileExists(fileName)) {
    std::fprintf(stderr, "SoundOutput: [%s] cannot open\n", fileName.c_str());
    return nullptr;
  }
  Mix_Chunk* chunk = Mix_LoadWAV(NativePath(fileName).c_str());
  if (!chunk) {
    std::fprintf(stderr, "SoundOutput: [%s] %s\n", fileName.c_str(), Mix_GetError());
    return nullptr;
  }
  output.sounds.push_back(new TSound{chunk});
  return output.sounds.back();
}

namespace {
int32_t PlayChunk(Mix_Chunk* chunk, float volume, float pan) {
  const int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) return -1;
  volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
  Mix_Volume(channel, int(volume * MIX_MAX_VOLUME + 0.5f));
  // Centre keeps both sides at full level; a pan turns the far side down.
  const Uint8 left = Uint8(pan > 0 ? (1 - pan) * 255 + 0.5f : 255);
  const Uint8 right = Uint8(pan < 0 ? (1 + pan) * 255 + 0.5f : 255);
  Mix_SetPanning(channel, left, right);
  return channel;
}
}  // namespace

int32_t PlaySound(TSound* sound, float volume, float pan) {
  if (!output.open || !sound) return -1;
  return PlayChunk(sound->chunk, volume, pan);
}

int32_t PlaySoundFrom(TSound* sound, float volume, float pan, double seconds) {
  if (!output.open || !sound) return -1;
  if (!(seconds > 0)) return PlayChunk(sound->chunk, volume, pan);
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (!Mix_QuerySpec(&rate, &format, &channels)) return -1;
  const uint64_t frameBytes = uint64_t(channels) * (SDL_AUDIO_BITSIZE(format) / 8);
  const uint64_t offset = uint64_t(seconds * rate) * frameBytes;
  if (offset >= sound->chunk->alen) return -1;
  // The tail is replaced only while nothing plays it.
  for (int channel = 0, count = Mix_AllocateChannels(-1); channel < count; ++channel)
    if (Mix_Playing(channel) && Mix_GetChunk(channel) == &sound->tail) Mix_HaltChannel(channel);
  sound->tail = Mix_Chunk{};
  sound->tail.abuf = sound->chunk->abuf + offset;
  sound->tail.alen = Uint32(sound->chunk->alen - offset);
  sound->tail.volume = sound->chunk->volume;
  return PlayChunk(&sound->tail, volume, pan);
}

void StopSounds() {
  if (output.open) Mix_HaltChannel(-1);
}

void PauseSounds(bool paused) {
  if (!output.open) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

bool SoundPlaying() { return output.open && Mix_Playing(-1) > 0; }
