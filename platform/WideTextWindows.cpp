/*
 * Converts between UTF-8 and UTF-16, first asking the system for the converted length and then
 * filling a buffer of that size, and joins arguments into a command line the C runtime's parser
 * splits back unchanged.
 */
#include <windows.h>

#include "platform/WideText.h"

namespace {
// One argument as the C runtime's command-line parser reads it back.
std::wstring QuoteArgument(const std::wstring& argument) {
  // A non-empty argument without blanks or quotes stays bare; an empty one becomes "".
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    // Backslashes at the end are doubled so they do not escape the closing quote: "my dir\" is
    // written as "my dir\\".
    if (i == argument.size()) {
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    // Backslashes are doubled before a quote, with one more to escape the quote itself, and left
    // single before other characters: a\"b becomes "a\\\"b".
    if (argument[i] == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted += argument[i];
  }
  return quoted + L"\"";
}
}  // namespace

std::wstring WideText(const std::string& text) {
  if (text.empty()) return std::wstring();
  // A length of 0 means the conversion failed, and an empty string comes back.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8Text(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(size_t(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::wstring WindowsCommandLine(const std::vector<std::string>& arguments) {
  std::wstring commandLine;
  for (const std::string& argument : arguments)
    commandLine += (commandLine.empty() ? L"" : L" ") + QuoteArgument(WideText(argument));
  return commandLine;
}
