// Files: reading whole files and naming them on this platform.
//
// Callers name files as the system always has ("overlays\scene.tga"); the name is
// kept as given for messages and registry keys, and "\" becomes "/" only here,
// when the file is opened.
// Does not: search paths, cache, or report failures (callers word their own messages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The on-disk path for a name as the program gives it ("\" separators become "/").
std::string NativePath(const std::string& fileName);

// Reads the whole file into bytes. False when it cannot be opened or read.
// maxBytes guards against allocating the size of the machine for a bad path.
bool ReadFileBytes(const std::string& fileName, std::vector<uint8_t>& bytes,
                   uint64_t maxBytes = uint64_t(1) << 31);

bool FileExists(const std::string& fileName);

// Writes bytes to path (a native path, used as given), creating nothing but the file;
// false (with errno set) on failure.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
