// libFuzzer target: the JPG decoder over arbitrary file bytes.
#include "engine/JPEG.h"
#include "fuzz/FuzzPictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPictureDecoder(DecodeJPG, data, size);
  return 0;
}
