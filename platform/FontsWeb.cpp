// Fonts in a browser: no font service, so the files fontconfig picks on Debian travel with
// the page and sit in the virtual file system's /fonts.
#include <cctype>
#include <filesystem>
#include <iterator>

#include "platform/Fonts.h"

namespace {
struct TFontChoice {
  const char* family;  // lower case
  const char* file;    // in /fonts, without "-Regular.ttf" / "-Bold.ttf"
};
// fontconfig's metric-compatible substitutes on Debian; the last entry is the default.
constexpr TFontChoice Choices[] = {
    {"times new roman", "LiberationSerif"},
    {"serif", "LiberationSerif"},
    {"courier new", "LiberationMono"},
    {"monospace", "LiberationMono"},
    {"", "LiberationSans"},
};
}  // namespace

bool FindFont(const char* family, bool bold, std::string& path, int& index) {
  std::string name = family ? family : "";
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  const TFontChoice* choice = &Choices[std::size(Choices) - 1];
  for (const TFontChoice& candidate : Choices)
    if (name == candidate.family) {
      choice = &candidate;
      break;
    }
  index = 0;
  const std::string file = std::string("/fonts/") + choice->file + (bold ? "-Bold.ttf" : "-Regular.ttf");
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  path = file;
  return true;
}
