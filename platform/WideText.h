// WideText: UTF-8, the program's text everywhere, to and from the UTF-16 of Windows' wide
// calls. Windows only; the other systems take UTF-8 names as they are.
#pragma once

#include <string>
#include <vector>

std::wstring WideText(const std::string& text);
std::string Utf8Text(const std::wstring& text);

// The command line CreateProcessW takes for these arguments (program first), quoted so the
// C runtime's parser gives them back unchanged.
std::wstring WindowsCommandLine(const std::vector<std::string>& arguments);
