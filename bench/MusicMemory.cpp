// MusicMemory: resident memory of the music against its length: playing it (the mixer
// streams it) and decoding it for a capture's soundtrack (a piece at a time), beside the
// whole-file decode the demo once did at start-up.
//
//   build/bench-MusicMemory            (SDL_AUDIODRIVER=dummy is fine; needs lame)
//
// Each case runs in its own process; prints one tab-separated row per case: the music's
// length, the peak resident memory of the process (VmHWM) and the wall time.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/SoundFile.h"
#include "platform/SoundOutput.h"

namespace {
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A 10 s stereo tone encoded by lame without its length tag, so that copies of it one after
// another are one longer MP3.
bool WriteClip(const std::string& dir, std::vector<uint8_t>& clip) {
  const std::string wav = dir + "/clip.wav", mp3 = dir + "/clip.mp3";
  const uint32_t frames = 441000;
  std::vector<uint8_t> bytes;
  auto put = [&](uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  };
  bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
  put(36 + frames * 4, 4);
  bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(44100 * 4, 4), put(4, 2), put(16, 2);
  bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
  put(frames * 4, 4);
  for (uint32_t i = 0; i < frames; ++i) {
    const auto value = uint16_t(int16_t(std::lround(12000 * std::sin(i * 2 * M_PI * 440 / 44100))));
    put(value, 2), put(value, 2);
  }
  if (!WriteFileBytes(wav, bytes)) return false;
  const std::string command = "lame --quiet -t -b 192 '" + wav + "' '" + mp3 + "'";
  return std::system(command.c_str()) == 0 && ReadFileBytes(mp3, clip);
}

void RunCase(const char* what, double minutes, const std::function<void()>& body) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    body();
    std::printf("%s\t%.0f min\t%.1f\t", what, minutes, PeakResidentKiB() / 1024.0);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.0f\n", ms);
  std::fflush(stdout);
}
}  // namespace

int main() {
  char pattern[] = "/tmp/bench-music-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::vector<uint8_t> clip;
  if (!WriteClip(dir, clip)) {
    std::fprintf(stderr, "MusicMemory: cannot make the MP3 (lame)\n");
    return 1;
  }
  for (int minutes : {1, 10, 60}) {
    std::vector<uint8_t> music;
    for (int i = 0; i < minutes * 6; ++i) music.insert(music.end(), clip.begin(), clip.end());
    WriteFileBytes(dir + "/music-" + std::to_string(minutes) + ".mp3", music);
  }
  auto file = [&](int minutes) { return dir + "/music-" + std::to_string(minutes) + ".mp3"; };

  std::printf("case\tmusic\tpeak_resident_MB\twall_ms\n");
  std::fflush(stdout);  // not again from each child
  for (int minutes : {1, 60})
    RunCase("play (streamed), 1 s", minutes, [&] {
      OpenSoundOutput(44100);
      PlaySound(LoadSound(file(minutes)), 1, 0);
      std::this_thread::sleep_for(std::chrono::seconds(1));
    });
  for (int minutes : {1, 60})
    RunCase("capture soundtrack (streamed), 60 s", minutes, [&] {
      TSoundStream* stream = OpenSoundStream(file(minutes), 44100);
      std::vector<int16_t> piece(4096 * 2);
      for (int64_t done = 0; stream && done < 60 * 44100;) {
        const int64_t got = ReadSoundStream(stream, piece.data(), 4096);
        if (got <= 0) break;
        done += got;
      }
      CloseSoundStream(stream);
    });
  for (int minutes : {1, 10})
    RunCase("whole-file decode (before)", minutes, [&] {
      TDecodedSound sound;
      DecodeSoundFile(file(minutes), 44100, sound);
    });
  std::system(("rm -rf '" + dir + "'").c_str());
  return 0;
}
