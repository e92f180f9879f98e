// Sha256: the SHA-256 digest (FIPS 180-4) of a byte string, for comparing pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Lower-case hex digest of size bytes at data.
std::string Sha256Hex(const uint8_t* data, size_t size);
