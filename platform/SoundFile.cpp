/*
 * Decodes sound files to interleaved 16-bit stereo in two ways. DecodeSoundFile opens SDL_mixer
 * through TMixerForDecoding, on the dummy audio driver when audio is not yet started, and copies
 * out the whole chunk the mixer's loader converted to the requested rate. OpenSoundStream sets up
 * an mpg123 decoder that reads an MP3 through stdio callbacks and allows only the requested rate,
 * stereo and signed 16-bit. ReadSoundStream and SeekSoundStream then pull frames from it, and
 * CloseSoundStream frees the decoder, the file and the stream object.
 */
#include "platform/SoundFile.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace {
// The mixer decodes only while it is open; this opens it without touching a real device
// when nothing else has, and undoes exactly what it did.
class TMixerForDecoding {
 public:
  // When the mixer is already open it is used as found, if its format matches exactly, and is left
  // open afterwards, since neither ownership flag is set.
  explicit TMixerForDecoding(int32_t rate) {
    int openRate = 0, openChannels = 0;
    Uint16 openFormat = 0;
    if (Mix_QuerySpec(&openRate, &openFormat, &openChannels) != 0) {
      usable_ = openRate == rate && openFormat == AUDIO_S16SYS && openChannels == 2;
      if (!usable_) std::fprintf(stderr, "SoundFile: the output plays another format\n");
      return;
    }
    // The dummy driver is forced only for this start; resetting the hint right after lets a later
    // audio start pick the normal driver again.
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
    // Enables MP3 decoding in the mixer's loader.
    Mix_Init(MIX_INIT_MP3);
    openedMixer_ = true;
    usable_ = true;
  }
  // Undoes in reverse order only what the constructor did.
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
  // Reset first, so every false return leaves the sound empty.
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
  // alen counts bytes: one second at 44100 Hz gives 176400 bytes, so 88200 samples, and Frames()
  // gives 44100.
  sound.Samples.resize(chunk->alen / sizeof(int16_t));
  std::memcpy(sound.Samples.data(), chunk->abuf, sound.Samples.size() * sizeof(int16_t));
  Mix_FreeChunk(chunk);
  return true;
}

struct TSoundStream {
  mpg123_handle* decoder = nullptr;
  std::FILE* file = nullptr;
};

namespace {
// mpg123 reads through our regular-file handle, so a FIFO never blocks the open.
mpg123_ssize_t ReadFromFile(void* handle, void* buffer, size_t count) {
  // A short read at the end of the file counts as data; -1 is returned only when nothing was read
  // and the stream reports an error.
  std::FILE* file = static_cast<std::FILE*>(handle);
  const size_t got = std::fread(buffer, 1, count, file);
  return got == 0 && std::ferror(file) ? -1 : mpg123_ssize_t(got);
}

// Returns the new position, as mpg123's seek callback expects.
off_t SeekInFile(void* handle, off_t offset, int whence) {
  std::FILE* file = static_cast<std::FILE*>(handle);
  if (fseeko(file, offset, whence) != 0) return -1;
  return ftello(file);
}
}  // namespace

TSoundStream* OpenSoundStream(const std::string& fileName, int32_t rate) {
  // mpg123_init runs once per process through the static; if it failed, every open fails at
  // mpg123_new.
  static const bool initialised = mpg123_init() == MPG123_OK;
  std::FILE* file = OpenRegularFile(fileName);
  if (!file) {
    std::fprintf(stderr, "SoundFile: [%s] cannot open: %s\n", fileName.c_str(),
                 FileErrorText(errno).c_str());
    return nullptr;
  }
  int error = MPG123_OK;
  // The condition below also needs mpg123_scan to walk the whole file for an exact length, and a
  // length of 0 or less rejects empty files and files that are not MP3.
  mpg123_handle* decoder = initialised ? mpg123_new(nullptr, &error) : nullptr;
  // Only 16-bit stereo at the output rate: no conversion after the decoder, as the mixer
  // needs none for such a file either.
  const bool opened =
      decoder && mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
      mpg123_format_none(decoder) == MPG123_OK &&
      mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
      mpg123_replace_reader_handle(decoder, ReadFromFile, SeekInFile, nullptr) == MPG123_OK &&
      mpg123_open_handle(decoder, file) == MPG123_OK && mpg123_scan(decoder) == MPG123_OK &&
      mpg123_length(decoder) > 0;
  // The decoder's own message when one was created, otherwise the error code from mpg123_new.
  if (!opened) {
    std::fprintf(stderr, "SoundFile: [%s] cannot decode: %s\n", fileName.c_str(),
                 decoder ? mpg123_strerror(decoder) : mpg123_plain_strerror(error));
    if (decoder) mpg123_delete(decoder);
    std::fclose(file);
    return nullptr;
  }
  // The caller owns the stream and must free it with CloseSoundStream.
  return new TSoundStream{decoder, file};
}

void CloseSoundStream(TSoundStream* stream) {
  if (!stream) return;
  mpg123_delete(stream->decoder);
  std::fclose(stream->file);
  delete stream;
}

// 0 when the decoder cannot give a positive length.
int64_t SoundStreamFrames(TSoundStream* stream) {
  const off_t length = mpg123_length(stream->decoder);
  return length > 0 ? int64_t(length) : 0;
}

// count frames are count * 4 bytes: 1024 frames ask for 4096 bytes. MPG123_NEW_FORMAT is not an
// error here because only one format is allowed, and MPG123_DONE ends the loop with whatever was
// decoded.
int64_t ReadSoundStream(TSoundStream* stream, int16_t* samples, int64_t count) {
  constexpr size_t FrameBytes = 2 * sizeof(int16_t);
  size_t done = 0;
  const size_t wanted = size_t(count) * FrameBytes;
  while (done < wanted) {
    size_t got = 0;
    const int result = mpg123_read(stream->decoder, reinterpret_cast<unsigned char*>(samples) + done,
                                   wanted - done, &got);
    done += got;
    if (result == MPG123_DONE) break;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return -1;
  }
  return int64_t(done / FrameBytes);
}

// True only when the decoder lands on exactly the frame asked for.
bool SeekSoundStream(TSoundStream* stream, int64_t frame) {
  return mpg123_seek(stream->decoder, off_t(frame), SEEK_SET) == off_t(frame);
}
