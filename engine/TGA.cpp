#include "engine/TGA.h"

#include <GL/gl.h>

#include "platform/Messages.h"

bool LoadTGAFile(const std::string& fileName, uint32_t& texture) {
  TPicture picture;
  TPictureMessage message;
  if (!ReadPicture(TPictureReader::TGA, fileName, false, picture, message)) {
    ShowMessage(message.Caption, message.Text);
    return false;
  }
  texture = CreateTGATexture(uint16_t(picture.Width), uint16_t(picture.Height),
                             picture.Channels == 4 ? GL_RGBA : GL_RGB, picture.Pixels.data());
  return true;
}

uint32_t CreateTGATexture(uint16_t width, uint16_t height, uint16_t format, const void* pixels) {
  const uint32_t texture = BindNewTexture();
  switch (TextureFilter()) {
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
