/*
 * Serves exact-length reads from an owned in-memory byte buffer.
 */
#include "model3ds/Stream3DS.h"

#include <cstring>

#include "model3ds/Types3DS.h"

void TMemoryStream3DS::ReadExactly(void* buffer, size_t count) {
  // Testing position first keeps the subtraction from wrapping after a far Seek.
  if (position_ > bytes_.size() || count > bytes_.size() - position_)
    throw E3DSError("Stream read error");
  if (count) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
}
