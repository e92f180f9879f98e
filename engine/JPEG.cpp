#include "engine/JPEG.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// libjpeg's header needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: the reader jumps
// back into DecodeJPG instead of ending the process.
struct TJpegErrorManager {
  jpeg_error_mgr Base;
  std::jmp_buf Return;
};

void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegErrorManager*>(info->err)->Return, 1);
}

// Warnings are silent, except compressed data that ends early or cannot be decoded:
// libjpeg would make up the rest of the picture (a 99-byte file would pass for a
// 7196 x 7442 picture), so such a file counts as unreadable.
void JpegEmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
      JpegErrorExit(info);
      break;
    default: break;
  }
}

void JpegOutputMessage(j_common_ptr) {}

// Encoders write a dozen scans at most; a file of thousands of scans, each over the whole
// picture, is built to be slow (20,000 scans of 4096 x 4096 took 40 s).
constexpr int MaxJpegScans = 100;

void JpegProgress(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MaxJpegScans)
    JpegErrorExit(info);
}

// The writer's errors become exceptions, which its caller (the generator) reports.
[[noreturn]] void JpegFail(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  throw std::runtime_error(std::string("jpeg: ") + text);
}

}  // namespace

TPictureMessage JPGReadFailure(const std::string& fileName, bool fromResource) {
  if (fromResource) return {"BMP Unit", "Couldn't load JPG Resource - \"" + fileName + "\""};
  return {"BMP Unit", "Couldn't load JPG - \"" + fileName + "\""};
}

bool DecodeJPG(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message) {
  jpeg_decompress_struct info{};
  TJpegErrorManager errors{};
  info.err = jpeg_std_error(&errors.Base);
  errors.Base.error_exit = JpegErrorExit;
  errors.Base.emit_message = JpegEmitMessage;
  errors.Base.output_message = JpegOutputMessage;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = JpegProgress;
  // Everything longjmp may skip over lives outside this frame's automatic C++ objects.
  std::vector<uint8_t>& pixels = picture.Pixels;
  pixels.clear();
  if (setjmp(errors.Return)) {
    jpeg_destroy_decompress(&info);
    pixels.clear();
    message = JPGReadFailure(fileName, fromResource);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // libjpeg-turbo writes R, G, B and an opaque A straight into the buffer: the colour
  // conversion is the one of plain RGB output, without a pass of our own.
  info.out_color_space = JCS_EXT_RGBA;
  if (!PictureSizeAcceptable(info.image_width, info.image_height))
    JpegErrorExit(j_common_ptr(&info));
  jpeg_start_decompress(&info);
  const size_t width = info.output_width, height = info.output_height;
  if (info.output_components != 4) JpegErrorExit(j_common_ptr(&info));
  pixels.resize(width * height * 4);
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    // Picture row r lands in buffer row height - 1 - r: bottom row first.
    const size_t first = info.output_scanline;
    const size_t count = std::min<size_t>(16, height - first);
    for (size_t i = 0; i < count; ++i)
      rows[i] = pixels.data() + (height - 1 - first - i) * width * 4;
    if (jpeg_read_scanlines(&info, rows, JDIMENSION(count)) == 0) JpegErrorExit(j_common_ptr(&info));
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  picture.Width = int32_t(width);
  picture.Height = int32_t(height);
  picture.Channels = 4;
  return true;
}

std::vector<uint8_t> EncodeJPG(const TImage& image, int quality) {
  CheckImage(image);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  errors.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(size_t(image.Width) * 3);
  try {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.Width);
    info.image_height = JDIMENSION(image.Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      const uint8_t* source = image.Pixels.data() +
                              size_t(info.next_scanline) * size_t(image.Width) * size_t(image.Channels);
      for (int x = 0; x < image.Width; ++x)
        std::memcpy(&row[size_t(x) * 3], source + size_t(x) * size_t(image.Channels), 3);
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
  } catch (...) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw;
  }
  std::vector<uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}
