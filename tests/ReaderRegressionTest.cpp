// Inputs that once broke a reader under the fuzzers, kept in fuzz/regressions/NAME/, and
// the end each must come to now. Every fixture there has its row.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/BMP.h"
#include "engine/JPEG.h"
#include "engine/LMO2Textures.h"
#include "engine/TGA.h"
#include "tests/TestSupport.h"

namespace {

struct TRegression {
  std::string file;  // under fuzz/regressions/
  TPictureReader reader;
  std::string caption, text;  // the refusal, for the name "fixture"
};

const TRegression Regressions[] = {
    // Its only scan ends at once; libjpeg used to make up all 53 million pixels.
    {"jpeg/data-segment-ends-7196x7442.jpg", TPictureReader::JPG, "BMP Unit",
     "Couldn't load JPG - \"fixture\""},
    // A 16x16 progressive picture whose first scan comes 200 times: built to be slow (20,000
    // scans of a 4096x4096 picture took 40 s), so a file of over 100 scans is refused.
    {"jpeg/first-scan-repeated-200-times.jpg", TPictureReader::JPG, "BMP Unit",
     "Couldn't load JPG - \"fixture\""},
};

std::string RegressionDir() { return SourceDir() + "/fuzz/regressions"; }

TEST(ReaderRegression, EachFixtureIsRefusedWithItsMessage) {
  for (const TRegression& row : Regressions) {
    SCOPED_TRACE(row.file);
    const std::vector<uint8_t> bytes = ReadBytes(RegressionDir() + "/" + row.file);
    ASSERT_FALSE(bytes.empty());
    TPicture picture;
    TPictureMessage message;
    bool accepted = false;
    switch (row.reader) {
      case TPictureReader::BMP:
        accepted = DecodeBMP(bytes.data(), bytes.size(), "fixture", false, picture, message);
        break;
      case TPictureReader::JPG:
        accepted = DecodeJPG(bytes.data(), bytes.size(), "fixture", false, picture, message);
        break;
      case TPictureReader::TGA:
        accepted = DecodeTGA(bytes.data(), bytes.size(), "fixture", false, picture, message);
        break;
      case TPictureReader::None: break;
    }
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(picture.Pixels.empty());
    EXPECT_EQ(message.Caption, row.caption);
    EXPECT_EQ(message.Text, row.text);
  }
}

TEST(ReaderRegression, EveryFixtureHasARow) {
  std::set<std::string> listed;
  for (const TRegression& row : Regressions) listed.insert(row.file);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(RegressionDir())) {
    if (!entry.is_regular_file()) continue;
    const std::string name =
        std::filesystem::relative(entry.path(), RegressionDir()).generic_string();
    EXPECT_TRUE(listed.count(name)) << name << " has no row in this table";
  }
}

}  // namespace
