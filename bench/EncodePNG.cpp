// EncodePNG: what one capture frame costs to encode with TPNGCompression::Fast, on real demo
// frames (the demo's own screenshots at T seconds, made once and decoded), in CPU time, with
// the file's bytes.
//
//   build/bench-EncodePNG [DATA_DIR] [T ...]   (default: data, 8 24 52 82)
//
// Also the default compression (what screenshots use) for scale.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/DemoRuns.h"
#include "engine/PNG.h"
#include "platform/Files.h"

namespace {
struct TFrame {
  std::string moment;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGB
};

void Encode(benchmark::State& state, const TFrame* frame, TPNGCompression compression) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> file =
        EncodePNG(frame->pixels.data(), frame->width, frame->height, 3, compression);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame->pixels.size()));
}

// The demo's screenshots at the moments, decoded; empty when the demo or a decode failed.
std::vector<TFrame> MakeFrames(const std::string& data, const std::vector<std::string>& moments) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("bench-EncodePNG-" + std::to_string(getpid()));
  std::filesystem::create_directories(directory);
  std::string command = DemoCommand(data);
  for (const std::string& moment : moments)
    command += "--screenshot " + moment + " '" + (directory / (moment + ".png")).string() + "' ";
  std::vector<TFrame> frames;
  if (RunSeconds(command + ">/dev/null") >= 0)
    for (const std::string& moment : moments) {
      std::vector<uint8_t> bytes;
      TFrame frame;
      frame.moment = moment;
      if (!ReadFileBytes((directory / (moment + ".png")).string(), bytes) ||
          !DecodePNG(bytes.data(), bytes.size(), 3, frame.width, frame.height, frame.pixels)) {
        frames.clear();
        break;
      }
      frames.push_back(std::move(frame));
    }
  std::error_code error;
  std::filesystem::remove_all(directory, error);
  return frames;
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::string data = argc > 1 ? argv[1] : "data";
  std::vector<std::string> moments;
  for (int i = 2; i < argc; ++i) moments.push_back(argv[i]);
  if (moments.empty()) moments = {"8", "24", "52", "82"};
  static const std::vector<TFrame> frames = MakeFrames(data, moments);
  if (frames.empty()) {
    std::fprintf(stderr, "bench-EncodePNG: the demo made no screenshots from %s\n", data.c_str());
    return 1;
  }
  for (const TFrame& frame : frames) {
    benchmark::RegisterBenchmark(("Fast/" + frame.moment + "s").c_str(), Encode, &frame,
                                 TPNGCompression::Fast)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Default/" + frame.moment + "s").c_str(), Encode, &frame,
                                 TPNGCompression::Default)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
