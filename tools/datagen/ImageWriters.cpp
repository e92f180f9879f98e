/*
 * Turns a checked TImage into the bytes of a JPEG or TGA file held in memory. Both writers begin
 * with CheckImage. EncodeJpeg feeds libjpeg one packed RGB row at a time, and libjpeg's errors
 * come back as exceptions through JpegFail. EncodeTga builds the 18-byte header and the pixel
 * packets itself, refilling one row buffer for each file row.
 */
#include "tools/datagen/ImageWriters.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

namespace {
// 65535 is the most that the TGA header's 16-bit width and height fields can hold. The size test
// also keeps every later row pointer inside Pixels.
void CheckImage(const TImage& image) {
  if (image.Width <= 0 || image.Height <= 0 || image.Width > 65535 || image.Height > 65535 ||
      (image.Channels != 3 && image.Channels != 4) ||
      image.Pixels.size() != size_t(image.Width) * size_t(image.Height) * size_t(image.Channels))
    throw std::invalid_argument("image: bad size or channel count");
}

// Writes little-endian, as the TGA header needs: 640 becomes 0x80, 0x02.
void PutU16(std::vector<uint8_t>& out, unsigned value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// libjpeg reports errors through a callback that must not return.
[[noreturn]] void JpegFail(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  // Throwing is how this callback avoids returning into libjpeg. EncodeJpeg catches the exception
  // so it can release the compressor and the output buffer before passing it on.
  throw std::runtime_error(std::string("jpeg: ") + text);
}
}  // namespace

std::vector<uint8_t> EncodeJpeg(const TImage& image, int quality) {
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
    // libjpeg allocates and grows buffer itself and sets size when compression finishes. Both exit
    // paths release it with std::free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.Width);
    info.image_height = JDIMENSION(image.Height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // in_color_space must be set before jpeg_set_defaults, because that call picks its defaults
    // from it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      const uint8_t* source = image.Pixels.data() +
                              size_t(info.next_scanline) * size_t(image.Width) * size_t(image.Channels);
      // Only the first three bytes of each pixel are copied, so a fourth channel is dropped here.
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

std::vector<uint8_t> EncodeTga(const TImage& image, bool runLength) {
  CheckImage(image);
  const size_t bytesPerPixel = size_t(image.Channels);
  std::vector<uint8_t> out;
  out.reserve(18 + image.Pixels.size());
  out.push_back(0);                       // no image ID
  out.push_back(0);                       // no colour map
  out.push_back(runLength ? 10 : 2);      // true colour
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour-map fields
  PutU16(out, 0);                         // x origin
  PutU16(out, 0);                         // y origin
  PutU16(out, unsigned(image.Width));
  PutU16(out, unsigned(image.Height));
  out.push_back(uint8_t(bytesPerPixel * 8));
  // 0x08 gives 8 attribute bits per pixel. Bits 4 and 5 stay clear, which puts the origin at the
  // bottom left, and that is why rows are written bottom first.
  out.push_back(image.Channels == 4 ? 0x08 : 0x00);  // alpha bits; origin bottom-left

  // One row in file order (bottom row first), as B, G, R[, A].
  std::vector<uint8_t> row(size_t(image.Width) * bytesPerPixel);
  for (int fileRow = 0; fileRow < image.Height; ++fileRow) {
    // File row 0 is the image's last row: with Height 3, file rows 0, 1, 2 read image rows 2, 1,
    // 0.
    const uint8_t* source =
        image.Pixels.data() + size_t(image.Height - 1 - fileRow) * row.size();
    for (size_t x = 0; x < size_t(image.Width); ++x) {
      const uint8_t* p = source + x * bytesPerPixel;
      uint8_t* q = &row[x * bytesPerPixel];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      if (bytesPerPixel == 4) q[3] = p[3];
    }
    if (!runLength) {
      out.insert(out.end(), row.begin(), row.end());
      continue;
    }
    const size_t width = size_t(image.Width);
    auto same = [&](size_t a, size_t b) {
      return std::memcmp(&row[a * bytesPerPixel], &row[b * bytesPerPixel], bytesPerPixel) == 0;
    };
    size_t x = 0;
    while (x < width) {
      size_t run = 1;
      while (x + run < width && run < 128 && same(x, x + run)) ++run;
      if (run >= 2) {
        out.push_back(uint8_t(0x80 | (run - 1)));
        out.insert(out.end(), row.begin() + long(x * bytesPerPixel),
                   row.begin() + long((x + 1) * bytesPerPixel));
        x += run;
        continue;
      }
      // A raw packet extends until two equal neighbours start a run.
      size_t count = 1;
      // The raw packet stops before a pair of equal pixels so that the pair can open a run packet.
      // For example, the row A A A B C D D gives run 0x82 A, raw 0x01 B C, run 0x81 D.
      while (x + count < width && count < 128 &&
             !(x + count + 1 < width && same(x + count, x + count + 1)))
        ++count;
      out.push_back(uint8_t(count - 1));
      out.insert(out.end(), row.begin() + long(x * bytesPerPixel),
                 row.begin() + long((x + count) * bytesPerPixel));
      x += count;
    }
  }
  return out;
}
