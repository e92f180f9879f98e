// FuzzPictures: the checks every picture decoder must pass on any input.
//
// A decoder either accepts (a picture of Width x Height x Channels bytes, sides in range)
// or refuses (a caption and a text for the user); anything else is a finding.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/Picture.h"

using TPictureDecoder = bool (*)(const uint8_t*, size_t, const std::string&, bool, TPicture&,
                                 TPictureMessage&);

// Decodes data as a file; aborts when a result breaks the contract. (Resource mode runs
// the same decoding and differs only in the wording of its messages.)
inline void CheckPictureDecoder(TPictureDecoder decode, const uint8_t* data, size_t size) {
  {
    TPicture picture;
    TPictureMessage message;
    if (decode(data, size, "fuzz", false, picture, message)) {
      const bool sane = picture.Width > 0 && picture.Height > 0 &&
                        picture.Width <= MaxPictureSide && picture.Height <= MaxPictureSide &&
                        (picture.Channels == 3 || picture.Channels == 4) &&
                        picture.Pixels.size() == size_t(picture.Width) * size_t(picture.Height) *
                                                     size_t(picture.Channels) &&
                        message.Caption.empty();
      if (!sane) std::abort();
    } else if (message.Caption.empty() || message.Text.empty()) {
      std::abort();
    }
  }
}
