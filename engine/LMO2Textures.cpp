/*
 * Turns picture files or in-memory resources into OpenGL textures. LoadTexture picks a reader from
 * the name's extension, and each Load* call goes through LoadWith. LoadWith has ReadPicture fetch
 * and decode the bytes, shows any failure message, and hands the pixels to a creator. Both
 * creators start from BindNewTexture and end in UploadMipmaps, and differ only in filters: fixed
 * for CreateTexture, taken from the shared filter option for CreateTGATexture. The filter, clamp
 * and resource table live in one process-wide state that is read when each texture is created.
 */
#include "engine/LMO2Textures.h"

#include "platform/GLDraw.h"

#include <cerrno>
#include <map>
#include <utility>

#include "engine/BMP.h"
#include "engine/JPEG.h"
#include "engine/TGA.h"
#include "platform/Files.h"
#include "platform/Messages.h"

namespace {

// A single instance, read by the creators and ReadPicture. resources holds the raw file bytes each
// resource is decoded from.
struct TTextureState {
  // Process-wide texture options (see SetTextureFilter / SetTextureClamp).
  uint8_t filter = 2;
  bool clamp = false;
  // Resource mode's pictures, keyed by (type, name).
  std::map<std::pair<std::string, std::string>, std::vector<uint8_t>> resources;
};
TTextureState textures;

// The largest file any reader opens.
constexpr uint64_t MaxPictureFileBytes = uint64_t(512) << 20;

// Example: "sky.bmp" gives "sky" and "a.b.tga" gives "a". A name without a dot is kept whole,
// since find returns npos.
std::string ResourceName(const std::string& fileName) {
  return fileName.substr(0, fileName.find('.'));
}

std::string FileTooLargeText(const std::string& fileName) {
  return "Couldn't load \"" + fileName + "\". Files over " +
         std::to_string(MaxPictureFileBytes >> 20) + " MiB are not supported.";
}

// What a reader shows for a file it cannot open or read, in its own words.
TPictureMessage FileFailure(TPictureReader reader, const std::string& fileName, int error) {
  // A file over the size limit gets the size text before any per-reader wording; the caption names
  // TGA only for the TGA reader.
  if (error == EFBIG)
    return {reader == TPictureReader::TGA ? "TGA File Error" : "BMP Unit",
            FileTooLargeText(fileName)};
  switch (reader) {
    case TPictureReader::BMP:
      return {"BMP Unit", "Error opening " + fileName};
    case TPictureReader::TGA:
      // The TGA reader alone tells a missing file from other failures; everything else goes to the
      // TGA unit's own wording.
      if (error == ENOENT || error == ENOTDIR)
        return {"TGA Texture", "File not found  - " + fileName};
      return TGAReadFailure(fileName, false);
    default:
      return JPGReadFailure(fileName, false);
  }
}

// A new texture name, bound to GL_TEXTURE_2D, with GL_MODULATE and wrap S and T by
// TextureClamp (GL_CLAMP, else GL_REPEAT); filters and pixels are the caller's.
uint32_t BindNewTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // The clamp option is read here, at creation, so changing it later does not affect textures that
  // already exist.
  const GLint wrap = textures.clamp ? GL_CLAMP : GL_REPEAT;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return texture;
}

// Fills the bound texture's whole mipmap chain from tightly packed rows: RGBA when format
// is GL_RGBA, anything else RGB. GL_UNPACK_ALIGNMENT is left as found.
void UploadMipmaps(uint16_t width, uint16_t height, uint16_t format, const void* pixels) {
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // buffers have no row padding
  // GLU builds every level down to 1x1, rescaling the picture first when a side is not a power of
  // two.
  if (format == GL_RGBA)
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  else
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

// Reads the picture and makes its texture with create; false (message shown) when refused.
bool LoadWith(TPictureReader reader, const std::string& fileName, uint32_t& texture,
              bool fromResource,
              uint32_t (*create)(uint16_t, uint16_t, uint16_t, const void*)) {
  TPicture picture;
  TPictureMessage message;
  if (!ReadPicture(reader, fileName, fromResource, picture, message)) {
    ShowMessage(message.Caption, message.Text);
    return false;
  }
  // The pixels are uploaded inside create, so picture can be dropped when LoadWith returns. Any
  // Channels value other than 4 is sent as RGB.
  texture = create(uint16_t(picture.Width), uint16_t(picture.Height),
                   picture.Channels == 4 ? GL_RGBA : GL_RGB, picture.Pixels.data());
  return true;
}

}  // namespace

TPictureReader ReaderForName(const std::string& fileName) {
  if (fileName.size() < 4) return TPictureReader::None;
  // Example: "Sky.Jpg" gives ".JPG" and the JPEG reader. "x.jpeg" ends in "JPEG" with no dot and
  // gets None.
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

bool ReadPicture(TPictureReader reader, const std::string& fileName, bool fromResource,
                 TPicture& picture, TPictureMessage& message) {
  // Outputs are reset first, so a failed call never leaves an earlier picture or message behind.
  picture = TPicture{};
  message = TPictureMessage{};
  if (reader == TPictureReader::None) {
    message = {"Error", "No picture reader for " + fileName};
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
    // The lookup key is (type, name), matching how AddPictureResource inserts. The bytes are
    // decoded where they sit in the table, without a copy.
    auto found = textures.resources.find({type, ResourceName(fileName)});
    if (found == textures.resources.end()) {
      message = {caption, "File not found in resource - " + fileName};
      return false;
    }
    source = &found->second;
  } else if (!ReadFileBytes(fileName, bytes, MaxPictureFileBytes)) {
    // errno is read straight after the failed ReadFileBytes, before any other call can change it.
    message = FileFailure(reader, fileName, errno);
    return false;
  }
  const uint8_t* data = source->data();
  const size_t size = source->size();
  // default covers TGA only, since None has already returned.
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
  // An entry with the same type and name is replaced. The arguments come as (name, type), the
  // reverse of the key's order.
  textures.resources[{type, name}] = std::move(bytes);
}

void ClearPictureResources() { textures.resources.clear(); }

void SetTextureFilter(uint8_t mode) { textures.filter = mode; }
void SetTextureClamp(bool clamp) { textures.clamp = clamp; }
uint8_t TextureFilter() { return textures.filter; }
bool TextureClamp() { return textures.clamp; }

// The Load* result is dropped. A failure has already shown its message and left texture unchanged,
// and an unknown extension shows nothing.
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
  return LoadWith(TPictureReader::BMP, fileName, texture, fromResource, CreateTexture);
}

bool LoadJPGTexture(const std::string& fileName, uint32_t& texture, bool fromResource) {
  return LoadWith(TPictureReader::JPG, fileName, texture, fromResource, CreateTexture);
}

bool LoadTGATexture(const std::string& fileName, uint32_t& texture, bool fromResource) {
  return LoadWith(TPictureReader::TGA, fileName, texture, fromResource, CreateTexture);
}

bool LoadTGAFile(const std::string& fileName, uint32_t& texture) {
  return LoadWith(TPictureReader::TGA, fileName, texture, false, CreateTGATexture);
}

// The filters here are fixed and TextureFilter is not consulted; only TextureClamp applies,
// through BindNewTexture.
uint32_t CreateTexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels) {
  const uint32_t texture = BindNewTexture();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  UploadMipmaps(width, height, format, pixels);
  return texture;
}

uint32_t CreateTGATexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels) {
  const uint32_t texture = BindNewTexture();
  // UploadMipmaps builds the full chain whatever the filter, so with other values GL's default
  // mipmapping minification filter still finds every level.
  switch (textures.filter) {
    case 0:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      break;
    case 1:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      break;
    case 2:
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      break;
    default:
      break;  // GL's defaults stay
  }
  UploadMipmaps(width, height, format, pixels);
  return texture;
}
