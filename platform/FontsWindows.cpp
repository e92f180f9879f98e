// Fonts on Windows: the files fontconfig picks on Debian, shipped in "fonts" beside the
// program; the system's fonts when they are missing.
#include <windows.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Process.h"

namespace {
bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}
}  // namespace

bool FindFont(const char* family, bool bold, std::string& path, int& index) {
  const TShippedFont font = ShippedFont(family, bold);
  index = 0;
  const std::string program = ProgramPath();
  if (!program.empty()) {
    const std::filesystem::path shipped = Utf8Path(program).parent_path() / "fonts" / font.file;
    if (IsFile(shipped)) {
      path = PathText(shipped);
      return true;
    }
  }
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const std::filesystem::path system = std::filesystem::path(windows) / L"Fonts" / font.windowsFile;
  if (!IsFile(system)) return false;
  path = PathText(system);
  return true;
}
