// libFuzzer target: the BMP decoder over arbitrary file bytes.
#include "engine/BMP.h"
#include "fuzz/FuzzPictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPictureDecoder(DecodeBMP, data, size);
  return 0;
}
