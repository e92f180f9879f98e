/*
 * Maps a font family name, in any case, to the file that travels with the program and to the
 * system file of the same metrics, in regular or bold. The name is lowercased and compared exactly
 * against the table. No match, a null name and an empty name all get the last entry.
 */
#include "platform/Fonts.h"

#include <cctype>
#include <iterator>

namespace {
struct TFontChoice {
  const char* family;   // lower case
  const char* shipped;  // without "-Regular.ttf" / "-Bold.ttf"
  const char* windowsRegular;
  const char* windowsBold;
};
// fontconfig's metric-compatible substitutes on Debian; the last entry is the default.
constexpr TFontChoice Choices[] = {
    {"times new roman", "LiberationSerif", "times.ttf", "timesbd.ttf"},
    {"serif", "LiberationSerif", "times.ttf", "timesbd.ttf"},
    {"courier new", "LiberationMono", "cour.ttf", "courbd.ttf"},
    {"monospace", "LiberationMono", "cour.ttf", "courbd.ttf"},
    {"", "LiberationSans", "arial.ttf", "arialbd.ttf"},
};
}  // namespace

TShippedFont ShippedFont(const char* family, bool bold) {
  std::string name = family ? family : "";
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Preset to the last entry, so the loop only replaces it on an exact match; "arial", for one,
  // stays on it.
  const TFontChoice* choice = &Choices[std::size(Choices) - 1];
  for (const TFontChoice& candidate : Choices)
    if (name == candidate.family) {
      choice = &candidate;
      break;
    }
  return {std::string(choice->shipped) + (bold ? "-Bold.ttf" : "-Regular.ttf"),
          bold ? choice->windowsBold : choice->windowsRegular};
}
