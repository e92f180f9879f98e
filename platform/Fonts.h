// Fonts: which font file draws a family name on this system.
//
// On POSIX systems fontconfig picks the closest installed match ("Times new roman" is
// Liberation Serif on Debian). On Windows the same files travel with the program in
// "fonts" beside it, so the text is drawn from the same outlines; the system's own fonts
// are the fallback.
// Does not: open or render the font (the 2D unit does, with FreeType).
#pragma once

#include <string>

// The file (UTF-8 path) and face index for family in regular or bold; false when none.
bool FindFont(const char* family, bool bold, std::string& path, int& index);
