// libFuzzer target: the TGA decoder over arbitrary file bytes.
#include "engine/TGA.h"
#include "fuzz/FuzzPictures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckPictureDecoder(DecodeTGA, data, size);
  return 0;
}
