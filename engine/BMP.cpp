/*
 * Turns whole BMP files into 3-channel pictures, and images back into BMP bytes, by reading and
 * writing header fields at fixed byte offsets. DecodeBMP checks each field against the file's size
 * before using it. It then copies the rows without their padding and puts them bottom row first,
 * in R, G, B order. EncodeBMP writes a fixed 54-byte header and padded rows. DecodeBMP refuses a
 * file by filling message and returning false rather than throwing.
 */
#include "engine/BMP.h"

#include <cstring>

namespace {
constexpr size_t FileHeaderBytes = 14, InfoHeaderBytes = 40;

// The "data cannot be read" message, by source.
void RefuseData(TPictureMessage& message, const std::string& fileName, bool fromResource,
                const char* fileText) {
  if (fromResource)
    message = {"BMP Unit", "Unable to read from resource - " + fileName};
  else
    message = {"BMP Unit", fileText};
}
}  // namespace

bool DecodeBMP(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message) {
  const std::string unsupported =
      "Couldn't load \"" + fileName + "\". Only uncompressed 24 bit BMP files supported.";
  // The 54-byte minimum is checked first because every field read below lies within the first 50
  // bytes.
  if (size < FileHeaderBytes + InfoHeaderBytes || data[0] != 'B' || data[1] != 'M') {
    message = {"BMP Unit", unsupported};
    return false;
  }
  const uint32_t pixelOffset = ReadU32LE(data + 10);
  const uint32_t infoSize = ReadU32LE(data + 14);
  const int32_t width = int32_t(ReadU32LE(data + 18));
  const int32_t storedHeight = int32_t(ReadU32LE(data + 22));
  const uint16_t bitCount = ReadU16LE(data + 28);
  const uint32_t compression = ReadU32LE(data + 30);
  const uint32_t colorsUsed = ReadU32LE(data + 46);
  // Smaller (OS/2) headers lay the fields out differently.
  if (infoSize < InfoHeaderBytes || bitCount != 24 || compression != 0) {
    message = {"BMP Unit", unsupported};
    return false;
  }
  // The colour table is never used, but a file too short to hold it is broken.
  if (uint64_t(FileHeaderBytes) + infoSize + uint64_t(colorsUsed) * 4 > size) {
    // The sum is taken in 64 bits, so a huge infoSize or colorsUsed cannot wrap round and pass.
    RefuseData(message, fileName, fromResource, "Error reading palette");
    return false;
  }
  const bool topDown = storedHeight < 0;
  // Negating in 64 bits keeps the most negative stored height from overflowing.
  const int64_t height = topDown ? -int64_t(storedHeight) : int64_t(storedHeight);
  if (width <= 0 || height <= 0) {
    RefuseData(message, fileName, fromResource, "Error reading bitmap data");
    return false;
  }
  // Rows are padded to whole 4-byte words; the last row's padding may be missing.
  const uint64_t rowBytes = uint64_t(width) * 3;
  // Rounds up to a multiple of 4: a width of 5 gives 15 bytes of pixels stored as 16, and with a
  // height of 3 the data needs 16 * 2 + 15 = 47 bytes.
  const uint64_t storedRowBytes = (rowBytes + 3) & ~uint64_t(3);
  const uint64_t dataBytes = storedRowBytes * uint64_t(height - 1) + rowBytes;
  // The pixel data may not start inside the headers and must end within the file.
  if (pixelOffset < FileHeaderBytes + InfoHeaderBytes || uint64_t(pixelOffset) + dataBytes > size) {
    RefuseData(message, fileName, fromResource, "Error reading bitmap data");
    return false;
  }
  // Checked before the resize, so a refused size allocates nothing.
  if (!PictureSizeAcceptable(width, height)) {
    message = {"BMP Unit", PictureTooLargeText(fileName)};
    return false;
  }
  picture.Width = width;
  picture.Height = int32_t(height);
  picture.Channels = 3;
  picture.Pixels.resize(size_t(rowBytes * uint64_t(height)));
  // Copies each row without its padding, in file order.
  for (int64_t row = 0; row < height; ++row)
    std::memcpy(picture.Pixels.data() + row * rowBytes, data + pixelOffset + row * storedRowBytes,
                size_t(rowBytes));
  // A top-down file's rows are reversed so the result is bottom row first, like a bottom-up
  // file's; the file stores each pixel blue, green, red, hence the swap.
  if (topDown) FlipRows(picture.Pixels, size_t(rowBytes), picture.Height);
  SwapRedBlue(picture.Pixels.data(), width * picture.Height);
  return true;
}

std::vector<uint8_t> EncodeBMP(const TImage& image) {
  CheckImage(image);
  const size_t width = size_t(image.Width), channels = size_t(image.Channels);
  // Every row is padded to a multiple of 4 bytes, the last one included, and dataBytes counts all
  // of that padding.
  const size_t storedRowBytes = (width * 3 + 3) & ~size_t(3);
  const size_t dataBytes = storedRowBytes * size_t(image.Height);
  std::vector<uint8_t> out;
  out.reserve(FileHeaderBytes + InfoHeaderBytes + dataBytes);
  out.push_back('B');
  out.push_back('M');
  // The whole file's size: 54 header bytes plus the padded rows.
  PutU32LE(out, uint32_t(FileHeaderBytes + InfoHeaderBytes + dataBytes));
  PutU32LE(out, 0);  // reserved
  PutU32LE(out, uint32_t(FileHeaderBytes + InfoHeaderBytes));
  PutU32LE(out, uint32_t(InfoHeaderBytes));
  PutU32LE(out, uint32_t(image.Width));
  PutU32LE(out, uint32_t(image.Height));  // positive: bottom row first
  PutU16LE(out, 1);                        // planes
  PutU16LE(out, 24);
  PutU32LE(out, 0);  // no compression
  PutU32LE(out, uint32_t(dataBytes));
  PutU32LE(out, 2835);  // 72 dpi, in pixels per metre
  PutU32LE(out, 2835);
  PutU32LE(out, 0);  // no colour table
  PutU32LE(out, 0);
  for (int fileRow = 0; fileRow < image.Height; ++fileRow) {
    // The file's first row is the picture's bottom, so rows are read from the image's last row
    // back to its first; the stride is the image's channel count, so a fourth channel is passed
    // over.
    const uint8_t* source = image.Pixels.data() + size_t(image.Height - 1 - fileRow) * width * channels;
    for (size_t x = 0; x < width; ++x, source += channels) {
      // Bytes go out blue, green, red, the reverse of the source's first three channels.
      out.push_back(source[2]);
      out.push_back(source[1]);
      out.push_back(source[0]);
    }
    // Zero bytes fill the row out to storedRowBytes.
    out.resize(out.size() + storedRowBytes - width * 3, 0);
  }
  return out;
}
