// WideText: UTF-8, the program's text everywhere, to and from the UTF-16 of Windows' wide
// calls. Windows only; the other systems take UTF-8 names as they are.
#pragma once

#include <string>

std::wstring WideText(const std::string& text);
std::string Utf8Text(const std::wstring& text);
