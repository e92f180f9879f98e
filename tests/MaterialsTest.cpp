/*
 * Tests the texture registry, which the whole process shares, and the default Material. Entries
 * are only ever added, so each test uses names no other test registers and counts only its own
 * entries. RegisterTexture appends an entry, FindTexture looks a name up, and GetTexture and
 * GetTGATexture look in the registry before they try to load a file.
 */
#include <gtest/gtest.h>

#include "engine/LMO2Materials.h"
#include "tests/TestSupport.h"

namespace {

// Counts the entries with exactly this name. Duplicates are allowed, so the count shows how many
// times the name was appended.
size_t EntriesNamed(const std::string& name) {
  size_t count = 0;
  for (const TTexRegItem& item : TextureRegistry()) count += item.Name == name;
  return count;
}

TEST(TextureRegistry, FindKeepsTheLastMatchAndComparesCaseSensitively) {
  EXPECT_EQ(FindTexture("registry-find.jpg"), NoTexture);
  RegisterTexture("registry-find.jpg", 7);
  RegisterTexture("registry-find.jpg", 9);
  RegisterTexture("REGISTRY-FIND.JPG", 11);
  EXPECT_EQ(FindTexture("registry-find.jpg"), 9u);
  EXPECT_EQ(FindTexture("REGISTRY-FIND.JPG"), 11u);
  EXPECT_EQ(FindTexture("Registry-find.jpg"), NoTexture);
}

// A failed load still appends an entry, and that entry is not reused: the second request loads
// again and shows the message again.
TEST(TextureRegistry, MissingFileShowsTheMessageOnEveryRequestAndAddsAnEntryEachTime) {
  TMessageCapture capture;
  const std::string name = "no-such-dir\\missing-picture.jpg";
  EXPECT_EQ(GetTexture(name), NoTexture);
  EXPECT_EQ(GetTexture(name), NoTexture);
  EXPECT_EQ(EntriesNamed(name), 2u);
  ASSERT_EQ(capture.Messages().size(), 2u);
  EXPECT_EQ(capture.Messages()[1].first, "BMP Unit");
  EXPECT_EQ(capture.Messages()[1].second, "Couldn't load JPG - \"" + name + "\"");

  const std::string tga = "no-such-dir\\missing-overlay.tga";
  EXPECT_EQ(GetTGATexture(tga), NoTexture);
  EXPECT_EQ(EntriesNamed(tga), 1u);
  EXPECT_EQ(capture.Messages().back(),
            std::make_pair(std::string("TGA Texture"), "File not found  - " + tga));
}

TEST(TextureRegistry, AKnownNameIsNotLoadedAgainWhicheverEntryPointAsks) {
  TMessageCapture capture;
  RegisterTexture("registry-known.tga", 42);
  EXPECT_EQ(GetTexture("registry-known.tga"), 42u);
  EXPECT_EQ(GetTGATexture("registry-known.tga"), 42u);
  EXPECT_EQ(EntriesNamed("registry-known.tga"), 1u);
  EXPECT_TRUE(capture.Messages().empty());
}

TEST(Material, StartsAsAnUnblendedPlainColourOfZero) {
  Material material;
  EXPECT_EQ(material.Texture, 0u);
  EXPECT_EQ(material.Mode, 0);
  EXPECT_FALSE(material.Blend);
  EXPECT_FALSE(material.SphereMap);
  EXPECT_FALSE(material.AlphaBlend);
  EXPECT_EQ(material.Color.A, 0.0f);
  EXPECT_EQ(material.BlendColor.R, 0.0f);
}

}  // namespace
