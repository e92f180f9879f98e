#include "platform/SoundOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/Files.h"

// A sound plays as the mixer's music: decoded a piece at a time while it plays, so memory
// does not grow with its length, and it can be positioned.
struct TSound {
  Mix_Music* music;
};

namespace {
struct TSoundOutputState {
  bool open = false;            // the mixer's output is open
  std::string device;           // "" for the default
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
  const int changes = SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE;
  if (Mix_OpenAudioDevice(rate, AUDIO_S16SYS, 2, 2048,
                          output.device.empty() ? nullptr : output.device.c_str(), changes) != 0) {
    std::fprintf(stderr, "SoundOutput: %s\n", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_Init(MIX_INIT_MP3);
  output.open = true;
  return true;
}

bool SoundOutputOpen() { return output.open; }

std::vector<std::string> SoundOutputDevices() {
  std::vector<std::string> names;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "SoundOutput: %s\n", SDL_GetError());
    return names;
  }
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

void SetSoundOutputDevice(const std::string& name) { output.device = name; }

void CloseSoundOutput() {
  if (!output.open) return;
  Mix_HaltMusic();
  for (TSound* sound : output.sounds) {
    Mix_FreeMusic(sound->music);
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
  std::FILE* file = OpenRegularFile(fileName);
  if (!file) {
    const int error = errno;
    if (error == ENOENT)
      std::fprintf(stderr, "SoundOutput: [%s] cannot open\n", fileName.c_str());
    else
      std::fprintf(stderr, "SoundOutput: [%s] cannot open: %s\n", fileName.c_str(),
                   FileErrorText(error).c_str());
    return nullptr;
  }
  // The mixer owns the file from here and closes it with the music.
  SDL_RWops* source = SDL_RWFromFP(file, SDL_TRUE);
  Mix_Music* music = source ? Mix_LoadMUS_RW(source, 1) : nullptr;
  if (!music) {
    if (!source) std::fclose(file);
    std::fprintf(stderr, "SoundOutput: [%s] %s\n", fileName.c_str(), Mix_GetError());
    return nullptr;
  }
  output.sounds.push_back(new TSound{music});
  return output.sounds.back();
}

int32_t PlaySound(TSound* sound, float volume, float pan) {
  return PlaySoundFrom(sound, volume, pan, 0);
}

int32_t PlaySoundFrom(TSound* sound, float volume, float pan, double seconds) {
  if (!output.open || !sound) return -1;
  if (Mix_PlayMusic(sound->music, 0) != 0) return -1;
  // Positioned before the first piece is decoded, so nothing of the start is heard.
  if (seconds > 0 && Mix_SetMusicPosition(seconds) != 0) {
    Mix_HaltMusic();
    return -1;
  }
  volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  pan = pan < -1 ? -1 : pan > 1 ? 1 : pan;
  Mix_VolumeMusic(int(volume * MIX_MAX_VOLUME + 0.5f));
  // Centre keeps both sides at full level; a pan turns the far side down.
  const Uint8 left = Uint8(pan > 0 ? (1 - pan) * 255 + 0.5f : 255);
  const Uint8 right = Uint8(pan < 0 ? (1 + pan) * 255 + 0.5f : 255);
  if (left != 255 || right != 255) Mix_SetPanning(MIX_CHANNEL_POST, left, right);
  return 0;
}

void StopSounds() {
  if (output.open) Mix_HaltMusic();
}

void PauseSounds(bool paused) {
  if (!output.open) return;
  if (paused)
    Mix_PauseMusic();
  else
    Mix_ResumeMusic();
}

bool SoundPlaying() { return output.open && Mix_PlayingMusic() != 0; }
