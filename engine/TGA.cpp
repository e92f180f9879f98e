/*
 * Reads and writes true-colour TGA files of 24 or 32 bits, either uncompressed (type 2) or
 * run-length packed (type 10). DecodeTGA checks the 18-byte header in a fixed order, and each
 * refusal leaves a message. It then copies or unpacks the pixels into R, G, B[, A] order and flips
 * them when they are stored top row first. EncodeTGA writes rows bottom row first as B, G, R[, A],
 * optionally packing each row separately into packets of up to 128 pixels.
 */
#include "engine/TGA.h"

#include <cstring>
#include <utility>

namespace {
constexpr size_t HeaderBytes = 18;
}  // namespace

TPictureMessage TGAReadFailure(const std::string& fileName, bool fromResource) {
  // A reading failure is captioned differently depending on whether the bytes came from a resource
  // or from a file.
  if (fromResource) return {"BMP Unit", "Unable to read from resource - " + fileName};
  return {"TGA File Error", "Couldn't read file \"" + fileName + "\"."};
}

bool DecodeTGA(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message) {
  if (size < HeaderBytes) {
    message = TGAReadFailure(fileName, fromResource);
    return false;
  }
  const uint8_t idLength = data[0];
  const uint8_t colorMapType = data[1];
  const uint8_t imageType = data[2];
  // The X and Y origin fields at bytes 8 to 11 are not read.
  const int32_t width = ReadU16LE(data + 12);
  const int32_t height = ReadU16LE(data + 14);
  const uint8_t depth = data[16];
  const uint8_t descriptor = data[17];
  // The order of these checks decides the message. For example, a colour-mapped file of type 1
  // gets the 24/32-bit text, not the colour-map text.
  if (imageType != 2 && imageType != 10) {
    message = {"TGA File Error",
               "Couldn't load \"" + fileName + "\". Only 24 and 32bit TGA supported."};
    return false;
  }
  if (colorMapType != 0) {
    message = {"TGA File Error",
               "Couldn't load \"" + fileName + "\". Colormapped TGA files not supported."};
    return false;
  }
  if (depth != 24 && depth != 32) {
    message = {"TGA File Error",
               "Couldn't load \"" + fileName + "\". Only 24 and 32 bit TGA files supported."};
    return false;
  }
  const size_t bytesPerPixel = depth / 8;
  const size_t start = HeaderBytes + idLength;  // the image-ID field is not picture data
  // Start passes size when the image-ID length runs beyond the end of the data.
  if (width == 0 || height == 0 || start > size) {
    message = TGAReadFailure(fileName, fromResource);
    return false;
  }
  const uint8_t* source = data + start;
  const size_t sourceBytes = size - start;
  const size_t pixelCount = size_t(width) * size_t(height);
  if (!PictureSizeAcceptable(width, height)) {
    // One packet of 1 + bytesPerPixel bytes makes at most 128 pixels.
    const bool dataCouldHold = imageType == 2
                                   ? sourceBytes >= pixelCount * bytesPerPixel
                                   : pixelCount <= sourceBytes / (1 + bytesPerPixel) * 128 + 128;
    // An oversized header over complete data gets the size text; otherwise the data could not hold
    // the picture anyway, so it gets the plain read failure.
    if (dataCouldHold)
      message = {"TGA File Error", PictureTooLargeText(fileName)};
    else
      message = TGAReadFailure(fileName, fromResource);
    return false;
  }
  if (imageType == 2) {
    // Any bytes after the pixelCount * bytesPerPixel pixel bytes are ignored.
    if (sourceBytes < pixelCount * bytesPerPixel) {
      message = TGAReadFailure(fileName, fromResource);
      return false;
    }
    picture.Pixels.assign(source, source + pixelCount * bytesPerPixel);
    // Bytes 0 and 2 (blue and red) are exchanged, and alpha stays in place.
    for (size_t i = 0; i < pixelCount; ++i)
      std::swap(picture.Pixels[i * bytesPerPixel], picture.Pixels[i * bytesPerPixel + 2]);
  } else {
    // One packet of 1 + bytesPerPixel bytes makes at most 128 pixels; a header that
    // promises more than the data can hold is refused before allocating.
    if (pixelCount > sourceBytes / (1 + bytesPerPixel) * 128 + 128) {
      // For example, a 24-bit file with 100 data bytes allows 100 / 4 * 128 + 128 = 3328 pixels,
      // so a 64 x 64 header (4096 pixels) is refused here.
      message = TGAReadFailure(fileName, fromResource);
      return false;
    }
    picture.Pixels.resize(pixelCount * bytesPerPixel);
    uint8_t* out = picture.Pixels.data();
    size_t read = 0, written = 0;
    while (written < pixelCount) {
      if (read >= sourceBytes) break;
      const uint8_t header = source[read++];
      // A header of 0x83 is a run of 4 copies of one stored pixel, and 0x03 is 4 raw pixels taking
      // 4 * bytesPerPixel bytes.
      const size_t count = (header & 0x7F) + 1u;
      const bool run = header >= 128;
      const size_t packetBytes = run ? bytesPerPixel : count * bytesPerPixel;
      // A packet that would run past the picture or past the data stops decoding, and the check
      // below then refuses the whole picture.
      if (count > pixelCount - written || packetBytes > sourceBytes - read) break;
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* pixel = source + read + (run ? 0 : i * bytesPerPixel);
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        if (bytesPerPixel == 4) out[3] = pixel[3];
        out += bytesPerPixel;
      }
      read += packetBytes;
      written += count;
    }
    // No partial picture is returned: whether the data ran out or a packet overran, the pixels are
    // discarded.
    if (written < pixelCount) {
      picture.Pixels.clear();
      message = TGAReadFailure(fileName, fromResource);
      return false;
    }
  }
  picture.Width = width;
  picture.Height = height;
  // Channels equals bytes per pixel, 3 or 4, and the alpha byte is kept as stored.
  picture.Channels = int32_t(bytesPerPixel);
  // Bit 5 of the descriptor marks pictures stored top row first.
  if (descriptor & 0x20) FlipRows(picture.Pixels, size_t(width) * bytesPerPixel, height);
  return true;
}

std::vector<uint8_t> EncodeTGA(const TImage& image, bool runLength) {
  // A bad image throws std::invalid_argument before any byte is produced.
  CheckImage(image);
  const size_t bytesPerPixel = size_t(image.Channels);
  std::vector<uint8_t> out;
  out.reserve(HeaderBytes + image.Pixels.size());
  out.push_back(0);                       // no image ID
  out.push_back(0);                       // no colour map
  out.push_back(runLength ? 10 : 2);      // true colour
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour-map fields
  PutU16LE(out, 0);                       // x origin
  PutU16LE(out, 0);                       // y origin
  PutU16LE(out, unsigned(image.Width));
  PutU16LE(out, unsigned(image.Height));
  out.push_back(uint8_t(bytesPerPixel * 8));
  out.push_back(image.Channels == 4 ? 0x08 : 0x00);  // alpha bits; origin bottom-left

  // One row in file order (bottom row first), as B, G, R[, A].
  std::vector<uint8_t> row(size_t(image.Width) * bytesPerPixel);
  for (int fileRow = 0; fileRow < image.Height; ++fileRow) {
    // File row 0 is the image's last row, because TImage is top row first; for example, with a
    // height of 3, file row 0 reads image row 2.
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
        // For example, a run of 5 is written as header 0x84 followed by one pixel.
        out.push_back(uint8_t(0x80 | (run - 1)));
        out.insert(out.end(), row.begin() + long(x * bytesPerPixel),
                   row.begin() + long((x + 1) * bytesPerPixel));
        x += run;
        continue;
      }
      // A raw packet extends until two equal neighbours start a run.
      size_t count = 1;
      // A single pixel left at the end of a row becomes a raw packet with header 0.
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
