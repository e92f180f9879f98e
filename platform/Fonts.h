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

// Where fontconfig is missing (Windows, a browser) the program carries the files it picks
// on Debian: for family (any case), that file's name ("LiberationSerif-Bold.ttf"), and the
// Windows font of the same metrics ("timesbd.ttf"). Unknown families get the sans serif.
struct TShippedFont {
  std::string file;
  std::string windowsFile;
};
TShippedFont ShippedFont(const char* family, bool bold);
