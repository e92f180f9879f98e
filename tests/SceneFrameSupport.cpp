/*
 * Gives scene tests a scratch working directory whose data mirrors the generated data through
 * links, with one file at a time swappable. A test builds a TDemoDir, writes its replacements to
 * paths from DataPath, then calls RenderFrames. That runs the demo once with one screenshot per
 * time and reads the PNGs back. PixelAt and Luma then read those frames with y counted from the
 * bottom.
 */
#include "tests/SceneFrameSupport.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "time/SyncWriter.h"

namespace fs = std::filesystem;

const uint8_t* PixelAt(const TImage& image, int x, int yFromBottom) {
  // Flips y: at a height of 600, yFromBottom 0 maps to stored row 599.
  const size_t row = size_t(image.Height - 1 - yFromBottom);
  return &image.Pixels[(row * size_t(image.Width) + size_t(x)) * 3];
}

int Luma(const TImage& image, int x, int yFromBottom) {
  const uint8_t* p = PixelAt(image, x, yFromBottom);
  // Integer mean of the three channels, so (255, 0, 0) gives 85.
  return (p[0] + p[1] + p[2]) / 3;
}

void WriteSync(const std::string& path, const std::vector<float>& partEnds,
               const std::vector<float>& track1) {
  TSyncTables tables;
  tables.Parts = partEnds;
  // Only track index 0 is filled; the other tracks keep their defaults.
  tables.Tracks[0] = track1;
  WriteBytes(path, EncodeSync(tables));
}

std::string GeneratedDataDir() {
  // The build directory is checked first; the first place holding music.snc wins.
  for (const std::string& dir : {BuildDir() + "/data", SourceDir() + "/data"})
    if (fs::exists(dir + "/music.snc")) return dir;
  throw std::runtime_error("no generated data: build with KIVERA_GENERATE_DATA on");
}

TDemoDir::TDemoDir() {
  const fs::path from = GeneratedDataDir();
  const fs::path to = fs::path(dir_.Path()) / "data";
  fs::create_directories(to);  // the listing's order is the system's: a file may come first
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    // The relative path keeps the subdirectory layout under the new "data".
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory())
      fs::create_directories(target);
    else
      LinkFile(entry.path().string(), target.string());
  }
}

std::string TDemoDir::DataPath(const std::string& name) const {
  const fs::path path = fs::path(dir_.Path()) / "data" / name;
  // The parent is created so a name in a new subdirectory can be written at once.
  fs::create_directories(path.parent_path());
  std::error_code ignored;
  fs::remove(path, ignored);  // a link to the generated file: replaced, never written through
  return path.string();
}

TProcessResult RenderFrames(const TDemoDir& dir, const std::vector<float>& times,
                            std::vector<TImage>& images, int seed,
                            const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args = {"--seed", std::to_string(seed)};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<std::string> outputs;
  for (size_t i = 0; i < times.size(); ++i) {
    outputs.push_back(dir.Path() + "/frame" + std::to_string(i) + ".png");
    std::error_code ignored;
    // Removes any old PNG so a frame from an earlier run cannot pass for this run's.
    fs::remove(outputs.back(), ignored);
    // Frames fall on 0.1 + k/60 in float; asking a hair early picks the frame at t even
    // when its float time rounds just below t.
    char time[32];
    // For example, a time of 0.4 is written as "0.3980".
    std::snprintf(time, sizeof time, "%.4f", double(times[i]) - 0.002);
    args.insert(args.end(), {"--screenshot", time, outputs.back()});
  }
  TProcessResult result =
      RunProgram(ProgramPath("kivera6-invitro"), args,
                 {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, 500, dir.Path());
  // Images always gets one entry per time, but they are read only after a clean exit.
  images.assign(times.size(), TImage());
  for (size_t i = 0; i < times.size() && result.exitCode == 0; ++i) {
    images[i] = ReadPng(outputs[i]);
    // A frame that was not written makes the result fail with -1000, which callers' exit-code
    // checks catch, and stops the reading.
    if (images[i].Width == 0) result.exitCode = -1000;
  }
  return result;
}
