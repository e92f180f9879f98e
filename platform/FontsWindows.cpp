// Fonts on Windows: the files fontconfig picks on Debian, shipped in "fonts" beside the
// program; the system's fonts when they are missing.
#include <windows.h>

#include <cctype>
#include <filesystem>

#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Process.h"

namespace {
struct TFontChoice {
  const char* family;    // lower case
  const char* shipped;   // in fonts/, without "-Regular.ttf" / "-Bold.ttf"
  const char* regular;   // in the system's font folder
  const char* bold;
};
// fontconfig's metric-compatible substitutes on Debian; the last entry is the default.
constexpr TFontChoice Choices[] = {
    {"times new roman", "LiberationSerif", "times.ttf", "timesbd.ttf"},
    {"serif", "LiberationSerif", "times.ttf", "timesbd.ttf"},
    {"courier new", "LiberationMono", "cour.ttf", "courbd.ttf"},
    {"monospace", "LiberationMono", "cour.ttf", "courbd.ttf"},
    {"", "LiberationSans", "arial.ttf", "arialbd.ttf"},
};

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}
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
  const std::string program = ProgramPath();
  if (!program.empty()) {
    const std::filesystem::path shipped = Utf8Path(program).parent_path() / "fonts" /
                                          (std::string(choice->shipped) + (bold ? "-Bold.ttf" : "-Regular.ttf"));
    if (IsFile(shipped)) {
      path = PathText(shipped);
      return true;
    }
  }
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const std::filesystem::path system =
      std::filesystem::path(windows) / L"Fonts" / (bold ? choice->bold : choice->regular);
  if (!IsFile(system)) return false;
  path = PathText(system);
  return true;
}
