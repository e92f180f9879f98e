// Fonts in a browser: no font service, so the files fontconfig picks on Debian travel with
// the page and sit in the virtual file system's /fonts.
#include <filesystem>

#include "platform/Fonts.h"

bool FindFont(const char* family, bool bold, std::string& path, int& index) {
  index = 0;
  const std::string file = "/fonts/" + ShippedFont(family, bold).file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  path = file;
  return true;
}
