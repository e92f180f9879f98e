// Stream3DS: the bytes a 3DS database reads.
//
// The reader only ever asks for "this many bytes at this offset". A model file is read
// whole (platform/Files) and served from memory like the bytes tests and the fuzzer feed.
// A short read throws E3DSError("Stream read error"); nothing here reads past Size().
// Does not: open files, write, or interpret the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TStream3DS {
 public:
  virtual ~TStream3DS() = default;
  virtual uint64_t Size() const = 0;
  virtual uint64_t Position() const = 0;
  // Any offset is accepted; reading from beyond Size() fails.
  virtual void Seek(uint64_t position) = 0;
  // Reads exactly count bytes or throws "Stream read error" (position then undefined).
  virtual void ReadExactly(void* buffer, size_t count) = 0;
};

// Owns a copy of the bytes.
class TMemoryStream3DS final : public TStream3DS {
 public:
  explicit TMemoryStream3DS(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t Size() const override { return bytes_.size(); }
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override { position_ = position; }
  void ReadExactly(void* buffer, size_t count) override;

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};
