#include "engine/LMO2Textures.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

// libjpeg's header needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/Files.h"
#include "platform/Messages.h"

namespace {

struct TTextureState {
  // Process-wide texture options (see SetTextureFilter / SetTextureClamp).
  uint8_t filter = 2;
  bool clamp = false;
  // Resource mode's pictures, keyed by (type, name).
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> resources;
};
TTextureState textures;

// Pictures larger than this many pixels are refused: no demo picture comes close, and a
// forged header must not become a multi-gigabyte allocation.
constexpr uint64_t MaxPicturePixels = uint64_t(64) << 20;

// The largest file any reader opens.
constexpr uint64_t MaxPictureFileBytes = uint64_t(512) << 20;

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool SizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
         uint64_t(width) * uint64_t(height) <= MaxPicturePixels;
}

std::string ResourceName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.'));
}

void Refuse(TPictureMessage& message, const char* caption, const std::string& text) {
  message.Caption = caption;
  message.Text = text;
}

// The "data cannot be read" message of each reader, by source.
void RefuseBMPData(TPictureMessage& message, const std::string& fileName, bool fromResource,
                   const char* fileText) {
  if (fromResource)
    Refuse(message, "BMP Unit", "Unable to read from resource - " + fileName);
  else
    Refuse(message, "BMP Unit", fileText);
}

void RefuseTGAData(TPictureMessage& message, const std::string& fileName, bool fromResource) {
  if (fromResource)
    Refuse(message, "BMP Unit", "Unable to read from resource - " + fileName);
  else
    Refuse(message, "TGA File Error", "Couldn't read file \"" + fileName + "\".");
}

// A picture the file holds completely but that is larger than any reader takes.
std::string TooLargeText(const std::string& fileName) {
  return "Couldn't load \"" + fileName + "\". Pictures over " + std::to_string(MaxPictureSide) +
         " pixels a side or " + std::to_string(MaxPicturePixels >> 20) +
         " megapixels are not supported.";
}

std::string FileTooLargeText(const std::string& fileName) {
  return "Couldn't load \"" + fileName + "\". Files over " +
         std::to_string(MaxPictureFileBytes >> 20) + " MiB are not supported.";
}

void RefuseJPG(TPictureMessage& message, const std::string& fileName, bool fromResource) {
  if (fromResource)
    Refuse(message, "BMP Unit", "Couldn't load JPG Resource - \"" + fileName + "\"");
  else
    Refuse(message, "BMP Unit", "Couldn't load JPG - \"" + fileName + "\"");
}

// Turns rows stored top row first into the bottom-first order of the buffers.
void FlipRows(std::vector<uint8_t>& pixels, size_t rowBytes, int32_t height) {
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels.begin() + ptrdiff_t(top * rowBytes),
                     pixels.begin() + ptrdiff_t((top + 1) * rowBytes),
                     pixels.begin() + ptrdiff_t(bottom * rowBytes));
}

// libjpeg reports fatal errors through error_exit, which must not return: jump back
// into the reader instead of ending the process.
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

bool LoadWith(TPictureReader reader, const std::string& fileName, uint32_t& texture,
              bool fromResource) {
  TPicture picture;
  TPictureMessage message;
  if (!ReadPicture(reader, fileName, fromResource, picture, message)) {
    ShowMessage(message.Caption, message.Text);
    return false;
  }
  texture = CreateTexture(uint16_t(picture.Width), uint16_t(picture.Height),
                          picture.Channels == 4 ? GL_RGBA : GL_RGB, picture.Pixels.data());
  return true;
}

}  // namespace

TPictureReader ReaderForName(const std::string& fileName) {
  if (fileName.size() < 4) return TPictureReader::None;
  std::string ending = fileName.substr(fileName.size() - 4);
  for (char& c : ending)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (ending == ".BMP") return TPictureReader::BMP;
  if (ending == ".JPG") return TPictureReader::JPG;
  if (ending == ".TGA") return TPictureReader::TGA;
  return TPictureReader::None;
}

const char* ReaderName(TPictureReader reader) {
  switch (reader) {
    case TPictureReader::BMP:
      return "bmp";
    case TPictureReader::JPG:
      return "jpeg";
    case TPictureReader::TGA:
      return "tga";
    default:
      return "none";
  }
}

bool DecodeBMP(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message) {
  const std::string unsupported =
      "Couldn't load \"" + fileName + "\". Only uncompressed 24 bit BMP files supported.";
  constexpr size_t FileHeaderBytes = 14, InfoHeaderBytes = 40;
  if (size < FileHeaderBytes + InfoHeaderBytes || data[0] != 'B' || data[1] != 'M') {
    Refuse(message, "BMP Unit", unsupported);
    return false;
  }
  const uint32_t pixelOffset = ReadU32(data + 10);
  const uint32_t infoSize = ReadU32(data + 14);
  const int32_t width = int32_t(ReadU32(data + 18));
  const int32_t storedHeight = int32_t(ReadU32(data + 22));
  const uint16_t bitCount = ReadU16(data + 28);
  const uint32_t compression = ReadU32(data + 30);
  const uint32_t colorsUsed = ReadU32(data + 46);
  // Smaller (OS/2) headers lay the fields out differently.
  if (infoSize < InfoHeaderBytes || bitCount != 24 || compression != 0) {
    Refuse(message, "BMP Unit", unsupported);
    return false;
  }
  // The colour table is never used, but a file too short to hold it is broken.
  if (uint64_t(FileHeaderBytes) + infoSize + uint64_t(colorsUsed) * 4 > size) {
    RefuseBMPData(message, fileName, fromResource, "Error reading palette");
    return false;
  }
  const bool topDown = storedHeight < 0;
  const int64_t height = topDown ? -int64_t(storedHeight) : int64_t(storedHeight);
  if (width <= 0 || height <= 0) {
    RefuseBMPData(message, fileName, fromResource, "Error reading bitmap data");
    return false;
  }
  // Rows are padded to whole 4-byte words; the last row's padding may be missing.
  const uint64_t rowBytes = uint64_t(width) * 3;
  const uint64_t storedRowBytes = (rowBytes + 3) & ~uint64_t(3);
  const uint64_t dataBytes = storedRowBytes * uint64_t(height - 1) + rowBytes;
  if (pixelOffset < FileHeaderBytes + InfoHeaderBytes || uint64_t(pixelOffset) + dataBytes > size) {
    RefuseBMPData(message, fileName, fromResource, "Error reading bitmap data");
    return false;
  }
  if (!SizeAcceptable(width, height)) {
    Refuse(message, "BMP Unit", TooLargeText(fileName));
    return false;
  }
  picture.Width = width;
  picture.Height = int32_t(height);
  picture.Channels = 3;
  picture.Pixels.resize(size_t(rowBytes * uint64_t(height)));
  for (int64_t row = 0; row < height; ++row)
    std::memcpy(picture.Pixels.data() + row * rowBytes, data + pixelOffset + row * storedRowBytes,
                size_t(rowBytes));
  if (topDown) FlipRows(picture.Pixels, size_t(rowBytes), picture.Height);
  SwapRedBlue(picture.Pixels.data(), width * picture.Height);
  return true;
}

bool DecodeTGA(const uint8_t* data, size_t size, const std::string& fileName, bool fromResource,
               TPicture& picture, TPictureMessage& message) {
  constexpr size_t HeaderBytes = 18;
  if (size < HeaderBytes) {
    RefuseTGAData(message, fileName, fromResource);
    return false;
  }
  const uint8_t idLength = data[0];
  const uint8_t colorMapType = data[1];
  const uint8_t imageType = data[2];
  const int32_t width = ReadU16(data + 12);
  const int32_t height = ReadU16(data + 14);
  const uint8_t depth = data[16];
  const uint8_t descriptor = data[17];
  if (imageType != 2 && imageType != 10) {
    Refuse(message, "TGA File Error",
           "Couldn't load \"" + fileName + "\". Only 24 and 32bit TGA supported.");
    return false;
  }
  if (colorMapType != 0) {
    Refuse(message, "TGA File Error",
           "Couldn't load \"" + fileName + "\". Colormapped TGA files not supported.");
    return false;
  }
  if (depth != 24 && depth != 32) {
    Refuse(message, "TGA File Error",
           "Couldn't load \"" + fileName + "\". Only 24 and 32 bit TGA files supported.");
    return false;
  }
  const size_t bytesPerPixel = depth / 8;
  const size_t start = HeaderBytes + idLength;  // the image-ID field is not picture data
  if (width == 0 || height == 0 || start > size) {
    RefuseTGAData(message, fileName, fromResource);
    return false;
  }
  const uint8_t* source = data + start;
  const size_t sourceBytes = size - start;
  const size_t pixelCount = size_t(width) * size_t(height);
  if (!SizeAcceptable(width, height)) {
    // One packet of 1 + bytesPerPixel bytes makes at most 128 pixels.
    const bool dataCouldHold = imageType == 2
                                   ? sourceBytes >= pixelCount * bytesPerPixel
                                   : pixelCount <= sourceBytes / (1 + bytesPerPixel) * 128 + 128;
    if (dataCouldHold)
      Refuse(message, "TGA File Error", TooLargeText(fileName));
    else
      RefuseTGAData(message, fileName, fromResource);
    return false;
  }
  if (imageType == 2) {
    if (sourceBytes < pixelCount * bytesPerPixel) {
      RefuseTGAData(message, fileName, fromResource);
      return false;
    }
    picture.Pixels.assign(source, source + pixelCount * bytesPerPixel);
    for (size_t i = 0; i < pixelCount; ++i)
      std::swap(picture.Pixels[i * bytesPerPixel], picture.Pixels[i * bytesPerPixel + 2]);
  } else {
    // One packet of 1 + bytesPerPixel bytes makes at most 128 pixels; a header that
    // promises more than the data can hold is refused before allocating.
    if (pixelCount > sourceBytes / (1 + bytesPerPixel) * 128 + 128) {
      RefuseTGAData(message, fileName, fromResource);
      return false;
    }
    picture.Pixels.resize(pixelCount * bytesPerPixel);
    uint8_t* out = picture.Pixels.data();
    size_t read = 0, written = 0;
    while (written < pixelCount) {
      if (read >= sourceBytes) break;
      const uint8_t header = source[read++];
      const size_t count = (header & 0x7F) + 1u;
      const bool run = header >= 128;
      const size_t packetBytes = run ? bytesPerPixel : count * bytesPerPixel;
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
    if (written < pixelCount) {
      picture.Pixels.clear();
      RefuseTGAData(message, fileName, fromResource);
      return false;
    }
  }
  picture.Width = width;
  picture.Height = height;
  picture.Channels = int32_t(bytesPerPixel);
  // Bit 5 of the descriptor marks pictures stored top row first.
  if (descriptor & 0x20) FlipRows(picture.Pixels, size_t(width) * bytesPerPixel, height);
  return true;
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
    RefuseJPG(message, fileName, fromResource);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // libjpeg-turbo writes R, G, B and an opaque A straight into the buffer: the colour
  // conversion is the one of plain RGB output, without a pass of our own.
  info.out_color_space = JCS_EXT_RGBA;
  if (!SizeAcceptable(info.image_width, info.image_height)) JpegErrorExit(j_common_ptr(&info));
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

bool ReadPicture(TPictureReader reader, const std::string& fileName, bool fromResource,
                 TPicture& picture, TPictureMessage& message) {
  picture = TPicture{};
  message = TPictureMessage{};
  if (reader == TPictureReader::None) {
    Refuse(message, "Error", "No picture reader for " + fileName);
    return false;
  }
  std::vector<uint8_t> bytes;
  const std::vector<uint8_t>* source = &bytes;
  if (fromResource) {
    const char* type = reader == TPictureReader::BMP   ? "BMP"
                       : reader == TPictureReader::JPG ? "JPEG"
                                                       : "TGA";
    const char* caption = reader == TPictureReader::BMP   ? "BMP Texture"
                          : reader == TPictureReader::JPG ? "JPG Texture"
                                                          : "TGA Texture";
    auto found = textures.resources.find({type, ResourceName(fileName)});
    if (found == textures.resources.end()) {
      Refuse(message, caption, "File not found in resource - " + fileName);
      return false;
    }
    source = &found->second;
  } else if (!ReadFileBytes(fileName, bytes, MaxPictureFileBytes)) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    const char* caption = reader == TPictureReader::TGA ? "TGA File Error" : "BMP Unit";
    if (errno == EFBIG)
      Refuse(message, caption, FileTooLargeText(fileName));
    else if (reader == TPictureReader::BMP)
      Refuse(message, "BMP Unit", "Error opening " + fileName);
    else if (reader == TPictureReader::TGA && missing)
      Refuse(message, "TGA Texture", "File not found  - " + fileName);
    else if (reader == TPictureReader::TGA)
      RefuseTGAData(message, fileName, false);
    else
      RefuseJPG(message, fileName, false);
    return false;
  }
  const uint8_t* data = source->data();
  const size_t size = source->size();
  switch (reader) {
    case TPictureReader::BMP:
      return DecodeBMP(data, size, fileName, fromResource, picture, message);
    case TPictureReader::JPG:
      return DecodeJPG(data, size, fileName, fromResource, picture, message);
    default:
      return DecodeTGA(data, size, fileName, fromResource, picture, message);
  }
}

void AddPictureResource(const std::string& name, const std::string& type,
                        std::vector<uint8_t> bytes) {
  textures.resources[{type, name}] = std::move(bytes);
}

void ClearPictureResources() { textures.resources.clear(); }

void SetTextureFilter(uint8_t mode) { textures.filter = mode; }
void SetTextureClamp(bool clamp) { textures.clamp = clamp; }
uint8_t TextureFilter() { return textures.filter; }
bool TextureClamp() { return textures.clamp; }

void LoadTexture(const std::string& fileName, uint32_t& texture, bool fromResource) {
  // Each extension is compared on its own, as the names can only match one of them.
  switch (ReaderForName(fileName)) {
    case TPictureReader::BMP:
      LoadBMPTexture(fileName, texture, fromResource);
      break;
    case TPictureReader::JPG:
      LoadJPGTexture(fileName, texture, fromResource);
      break;
    case TPictureReader::TGA:
      LoadTGATexture(fileName, texture, fromResource);
      break;
    case TPictureReader::None:
      break;
  }
}

bool LoadBMPTexture(const std::string& fileName, uint32_t& texture, bool fromResource) {
  return LoadWith(TPictureReader::BMP, fileName, texture, fromResource);
}

bool LoadJPGTexture(const std::string& fileName, uint32_t& texture, bool fromResource) {
  return LoadWith(TPictureReader::JPG, fileName, texture, fromResource);
}

bool LoadTGATexture(const std::string& fileName, uint32_t& texture, bool fromResource) {
  return LoadWith(TPictureReader::TGA, fileName, texture, fromResource);
}

uint32_t CreateTexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels) {
  const uint32_t texture = BindNewTexture();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  UploadMipmaps(width, height, format, pixels);
  return texture;
}

uint32_t BindNewTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const GLint wrap = textures.clamp ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return texture;
}

void UploadMipmaps(uint16_t width, uint16_t height, uint16_t format, const void* pixels) {
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // buffers have no row padding
  if (format == GL_RGBA)
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  else
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void SwapRedBlue(void* pixels, int32_t count) {
  uint8_t* p = static_cast<uint8_t*>(pixels);
  for (int32_t i = 0; i < count; ++i, p += 3) std::swap(p[0], p[2]);
}

void CopySwapPixel(const void* source, void* dest) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(dest);
  d[0] = s[2];
  d[1] = s[1];
  d[2] = s[0];
  d[3] = s[3];
}
