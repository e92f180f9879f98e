// Stream3DS: the bytes a 3DS database reads, from a file or from memory.
//
// The reader only ever asks for "this many bytes at this offset", so a file and a byte
// buffer look the same to it; tests and the fuzzer feed bytes, the demo feeds files.
// A short read throws E3DSError("Stream read error"); nothing here reads past Size().
// Does not: write, buffer beyond stdio, or interpret the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// Opens the file read-only ("\" in the name becomes "/"); throws E3DSError
// "Cannot open file NAME" when it cannot.
class TFileStream3DS final : public TStream3DS {
 public:
  explicit TFileStream3DS(const std::string& fileName);
  ~TFileStream3DS() override;
  TFileStream3DS(const TFileStream3DS&) = delete;
  TFileStream3DS& operator=(const TFileStream3DS&) = delete;
  uint64_t Size() const override { return size_; }
  uint64_t Position() const override { return position_; }
  void Seek(uint64_t position) override { position_ = position; }
  void ReadExactly(void* buffer, size_t count) override;

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;      // the reader's position
  uint64_t filePosition_ = 0;  // where stdio stands, so sequential reads need no fseek
};
