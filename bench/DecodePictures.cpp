// Decoding pictures at start-up: our three readers (bytes already in memory, no GL) against
// stb_image on the same bytes, on the largest test file of each format.
//   build/bench-DecodePictures --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include <string>
#include <vector>

#include "engine/BMP.h"
#include "engine/JPEG.h"
#include "engine/TGA.h"
#include "platform/Files.h"

namespace {

// Each file name in Inputs is joined to this folder.
const std::string TestData = std::string(KIVERA_SOURCE_DIR) + "/tests/testdata/";

struct TInput {
  const char* file;
  bool (*decode)(const uint8_t*, size_t, const std::string&, bool, TPicture&, TPictureMessage&);
};
// The benchmark argument is an index into this table: DenseRange(0, 4) below runs all five
// entries, so adding one means widening both ranges.
const TInput Inputs[] = {{"bmp/V4_24_Bit.bmp", DecodeBMP},
                         {"tga/black_white.tga", DecodeTGA},
                         {"tga/rgb32rle.tga", DecodeTGA},
                         {"jpeg/progressive_3.jpg", DecodeJPG},
                         {"jpeg/flower.jpg", DecodeJPG}};

// An unreadable file gives an empty vector rather than stopping the program.
std::vector<uint8_t> Bytes(const TInput& input) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(TestData + input.file, bytes)) bytes.clear();
  return bytes;
}

void BM_OurReader(benchmark::State& state) {
  const TInput& input = Inputs[state.range(0)];
  // The file is read once, outside the timed loop, so only decoding is measured.
  const std::vector<uint8_t> bytes = Bytes(input);
  int64_t pixels = 0;
  for (auto _ : state) {
    TPicture picture;
    TPictureMessage message;
    if (!input.decode(bytes.data(), bytes.size(), input.file, false, picture, message)) {
      state.SkipWithError(message.Text.c_str());
      break;
    }
    // Pixels add up over all iterations; kIsRate divides them by the run's time, so 1,000 decodes
    // of a 640x480 picture in one second report 307.2 Mpixel/s.
    pixels += int64_t(picture.Width) * picture.Height;
    benchmark::DoNotOptimize(picture.Pixels.data());
  }
  state.SetLabel(input.file);
  state.counters["Mpixel/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

void BM_StbImage(benchmark::State& state) {
  const TInput& input = Inputs[state.range(0)];
  const std::vector<uint8_t> bytes = Bytes(input);
  int64_t pixels = 0;
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    // A wanted channel count of 0 keeps the file's own channels; the counter counts pixels, not
    // bytes, so it does not depend on channel counts.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height,
                                          &channels, 0);
    if (!data) {
      state.SkipWithError(stbi_failure_reason());
      break;
    }
    pixels += int64_t(width) * height;
    benchmark::DoNotOptimize(data);
    // Freeing inside the loop puts stb's allocation and release into the timing, as destroying
    // TPicture each iteration does for our reader.
    stbi_image_free(data);
  }
  state.SetLabel(input.file);
  state.counters["Mpixel/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OurReader)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbImage)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
