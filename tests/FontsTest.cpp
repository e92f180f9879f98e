// The fonts Windows and the browser carry in place of fontconfig: the family the demo asks
// for ("Times new roman") draws from the file fontconfig gives it on Debian.
#include <gtest/gtest.h>

#include "platform/Fonts.h"

TEST(Fonts, ShippedFilesAreFontconfigsChoicesWithTheirWindowsTwins) {
  const struct {
    const char* family;
    bool bold;
    const char* file;
    const char* windowsFile;
  } cases[] = {
      {"Times new roman", false, "LiberationSerif-Regular.ttf", "times.ttf"},
      {"TIMES NEW ROMAN", true, "LiberationSerif-Bold.ttf", "timesbd.ttf"},
      {"monospace", false, "LiberationMono-Regular.ttf", "cour.ttf"},
      {"Comic Sans MS", true, "LiberationSans-Bold.ttf", "arialbd.ttf"},  // unknown: the sans serif
      {nullptr, false, "LiberationSans-Regular.ttf", "arial.ttf"},
  };
  for (const auto& c : cases) {
    const TShippedFont font = ShippedFont(c.family, c.bold);
    EXPECT_EQ(font.file, c.file) << (c.family ? c.family : "(none)");
    EXPECT_EQ(font.windowsFile, c.windowsFile) << (c.family ? c.family : "(none)");
  }
}
