#include "model3ds/Stream3DS.h"

#include <cstring>
#include <sys/stat.h>

#include "model3ds/Types3DS.h"
#include "platform/Files.h"

void TMemoryStream3DS::ReadExactly(void* buffer, size_t count) {
  if (position_ > bytes_.size() || count > bytes_.size() - position_)
    throw E3DSError("Stream read error");
  if (count) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
}

TFileStream3DS::TFileStream3DS(const std::string& fileName) {
  file_ = std::fopen(NativePath(fileName).c_str(), "rb");
  struct stat info {};
  if (file_ && (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode))) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!file_) throw E3DSError("Cannot open file " + fileName);
  size_ = uint64_t(info.st_size);
}

TFileStream3DS::~TFileStream3DS() {
  if (file_) std::fclose(file_);
}

void TFileStream3DS::ReadExactly(void* buffer, size_t count) {
  if (position_ > size_ || count > size_ - position_) throw E3DSError("Stream read error");
  if (filePosition_ != position_) {
    if (std::fseek(file_, long(position_), SEEK_SET) != 0) throw E3DSError("Stream read error");
    filePosition_ = position_;
  }
  if (std::fread(buffer, 1, count, file_) != count) {
    filePosition_ = ~uint64_t(0);
    throw E3DSError("Stream read error");
  }
  position_ += count;
  filePosition_ = position_;
}
