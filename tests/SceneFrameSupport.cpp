#include "tests/SceneFrameSupport.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

bool ReadPng(const std::string& path, TImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  image.width = int(png.width);
  image.height = int(png.height);
  image.rgb.resize(PNG_IMAGE_SIZE(png));
  const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

void WriteJpeg(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 98, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

void WriteTga(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;
  bytes[12] = uint8_t(width & 255);
  bytes[13] = uint8_t(width >> 8);
  bytes[14] = uint8_t(height & 255);
  bytes[15] = uint8_t(height >> 8);
  bytes[16] = 32;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    bytes.push_back(rgba[i + 2]);
    bytes.push_back(rgba[i + 1]);
    bytes.push_back(rgba[i]);
    bytes.push_back(rgba[i + 3]);
  }
  WriteBytes(path, bytes);
}

void WriteSync(const std::string& path, const std::vector<float>& partEnds,
               const std::vector<float>& track1) {
  std::vector<float> tables(4 * 101, 0.0f);
  for (size_t i = 0; i < partEnds.size(); ++i) tables[i] = partEnds[i];
  for (size_t i = 0; i < track1.size(); ++i) tables[101 + i] = track1[i];
  std::vector<uint8_t> bytes(tables.size() * 4);
  std::memcpy(bytes.data(), tables.data(), bytes.size());  // little-endian machine
  WriteBytes(path, bytes);
}

std::string GeneratedDataDir() {
  for (const std::string& dir : {BuildDir() + "/data", SourceDir() + "/data"})
    if (fs::exists(dir + "/music.snc")) return dir;
  throw std::runtime_error("no generated data: build with KIVERA_GENERATE_DATA on");
}

TDemoDir::TDemoDir() {
  const fs::path from = GeneratedDataDir();
  const fs::path to = fs::path(dir_.Path()) / "data";
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory())
      fs::create_directories(target);
    else
      fs::create_symlink(entry.path(), target);
  }
}

std::string TDemoDir::DataPath(const std::string& name) const {
  const fs::path path = fs::path(dir_.Path()) / "data" / name;
  fs::create_directories(path.parent_path());
  std::error_code ignored;
  fs::remove(path, ignored);  // a link to the generated file: replaced, never written through
  return path.string();
}

TProcessResult RenderFrames(const TDemoDir& dir, const std::vector<float>& times,
                            std::vector<TImage>& images, int seed) {
  std::vector<std::string> args = {"--seed", std::to_string(seed)};
  std::vector<std::string> outputs;
  for (size_t i = 0; i < times.size(); ++i) {
    outputs.push_back(dir.Path() + "/frame" + std::to_string(i) + ".png");
    std::error_code ignored;
    fs::remove(outputs.back(), ignored);
    // Frames fall on 0.1 + k/60 in float; asking a hair early picks the frame at t even
    // when its float time rounds just below t.
    char time[32];
    std::snprintf(time, sizeof time, "%.4f", double(times[i]) - 0.002);
    args.insert(args.end(), {"--screenshot", time, outputs.back()});
  }
  TProcessResult result =
      RunProgram(ProgramPath("kivera6-invitro"), args,
                 {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"}, 500, dir.Path());
  images.assign(times.size(), TImage());
  for (size_t i = 0; i < times.size() && result.exitCode == 0; ++i)
    if (!ReadPng(outputs[i], images[i])) result.exitCode = -1000;
  return result;
}
