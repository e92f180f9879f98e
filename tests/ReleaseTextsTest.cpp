// kivera6.nfo and file_id.diz, which every release archive carries: the widths the demo
// archives and their viewers expect, plain ASCII, and the invitation's facts as the
// generator's Kivera 6 config gives them, so the texts cannot go stale when it changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestSupport.h"
#include "tools/datagen/Config.h"

namespace {
// Reads the whole file in binary mode, so line ends come back exactly as stored; a file that
// cannot be opened gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Capitals, and each run of spaces and line ends as one space, so a fact may wrap.
std::string Folded(const std::string& text) {
  // Upper-cases the text and turns each space or line end into at most one space, skipping any at
  // the start; for example "a  b\nc" folds to "A B C". Tabs and carriage returns are kept as they
  // are.
  std::string folded;
  for (char c : UpperCase(text)) {
    const bool space = c == ' ' || c == '\n';
    if (space && (folded.empty() || folded.back() == ' ')) continue;
    folded += space ? ' ' : c;
  }
  return folded;
}

// Returns the text between "set(KIVERA_VERSION " and the next ')', so "set(KIVERA_VERSION 1.2.3)"
// gives "1.2.3". It returns an empty string when the key is absent.
std::string PackagingVersion() {
  const std::string cmake = ReadText(SourceDir() + "/cmake/Packaging.cmake");
  const std::string key = "set(KIVERA_VERSION ";
  const size_t at = cmake.find(key);
  if (at == std::string::npos) return {};
  return cmake.substr(at + key.size(), cmake.find(')', at) - at - key.size());
}

// Each release text with its limits: the longest line in bytes and the most lines.
const struct {
  const char* file;
  size_t maxColumns, maxLines;
} ReleaseTexts[] = {
    {"kivera6.nfo", 80, 200},
    {"file_id.diz", 45, 10},
};
}  // namespace

TEST(ReleaseTexts, PlainAsciiWithinTheirWidths) {
  for (const auto& text : ReleaseTexts) {
    const std::string content = ReadText(SourceDir() + "/packaging/" + text.file);
    ASSERT_FALSE(content.empty()) << text.file;
    // The last line must end in '\n'. The getline loop below would count an unterminated last line
    // the same way, so only this check catches it.
    EXPECT_EQ(content.back(), '\n') << text.file << " ends its last line";
    std::istringstream lines(content);
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_LE(line.size(), text.maxColumns) << text.file << ":" << count << ": " << line;
      // Checks every byte against ' '..'~'. A '\r' fails here too, so a file with CRLF line ends
      // is refused.
      for (char c : line)
        EXPECT_TRUE(c >= ' ' && c <= '~') << text.file << ":" << count << ": byte " << int(uint8_t(c))
                                          << " is not printable ASCII (tabs and line ends count too)";
      // Checks for a trailing space, which the width check alone would let through.
      EXPECT_FALSE(!line.empty() && line.back() == ' ') << text.file << ":" << count << " ends in a space";
    }
    EXPECT_LE(count, text.maxLines) << text.file;
  }
}

TEST(ReleaseTexts, NameThePartyAndCreditsAsTheConfigDoes) {
  const TInvitation invitation = ReadConfigFile(SourceDir() + "/tools/datagen/kivera6.ini");
  std::string dates = DatesText(invitation);
  // Replaces each three-byte UTF-8 sequence in the dates with an ASCII hyphen, because the texts
  // themselves must be printable ASCII.
  for (size_t dash; (dash = dates.find("\xE2\x80\x93")) != std::string::npos;) dates.replace(dash, 3, "-");
  std::vector<std::string> facts = {TitleText(invitation), dates, invitation.Place, invitation.Tagline,
                                    invitation.CreditCode, invitation.CreditMusic, invitation.CreditGraphics,
                                    PackagingVersion()};
  facts.insert(facts.end(), invitation.Competitions.begin(), invitation.Competitions.end());
  char seconds[32];
  // The length is written with an upper-case "S" to match the folded texts; for example 93.5
  // becomes "93.50 S".
  std::snprintf(seconds, sizeof seconds, "%.2f S", MusicSeconds(invitation.Tempo, invitation.ExtraBlocks));
  facts.push_back(seconds);
  // A length of zero would mean the config gave no usable tempo, and the check for it would prove
  // nothing.
  ASSERT_NE(facts.back(), "0.00 S");
  for (const auto& text : ReleaseTexts) {
    // Folding both the file and each fact lets a fact differ in case or wrap across lines and
    // still be found.
    const std::string content = Folded(ReadText(SourceDir() + "/packaging/" + text.file));
    for (const std::string& fact : facts)
      EXPECT_NE(content.find(Folded(fact)), std::string::npos) << text.file << " lacks '" << fact << "'";
  }
}

// A data set made for another party names the desktop entry and the release archives after
// its title; the demo's own data, or a set without a title, keeps today's names.
TEST(ReleaseTexts, AnotherPartysDataNamesTheMenuEntryAndTheRelease) {
  if (!HavePosixShell()) GTEST_SKIP() << "the release scripts run on Debian";
  const std::string entryTemplate = SourceDir() + "/packaging/kivera6-invitro.desktop";
  const struct {
    const char* file;  // title.txt; nullptr: none
    const char* name;  // the entry's Name=; nullptr: the template unchanged
    const char* release;
  } cases[] = {
      {nullptr, nullptr, "kivera6-invitro-1.0.0-linux-x86_64"},
      {"Kivera6 Invitro\n", nullptr, "kivera6-invitro-1.0.0-linux-x86_64"},
      {"Nordlicht 3 \xE2\x80\x93 Troms\xC3\xB8 Invitro\r\n", "Nordlicht 3 \xE2\x80\x93 Troms\xC3\xB8 Invitro",
       "nordlicht-3-troms-invitro-1.0.0-linux-x86_64"},
      {"\xEF\xBB\xBF" "C:\\Party; $HOME\n", "C:\\\\Party; $HOME", "c-party-home-1.0.0-linux-x86_64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    TTempDir dir;
    std::filesystem::create_directories(dir / "data");
    // With no file, the data directory is left without a title.txt at all.
    if (c.file) WriteText(dir / "data/title.txt", c.file);
    // Runs the CMake script in -P mode with the template, the data directory and the output as -D
    // variables.
    const TProcessResult entry = RunProgram(
        KIVERA_CMAKE_COMMAND, {"-DTEMPLATE=" + entryTemplate, "-DDATA=" + (dir / "data"),
                               "-DOUTPUT=" + (dir / "entry.desktop"), "-P", SourceDir() + "/cmake/DesktopEntry.cmake"});
    ASSERT_EQ(entry.exitCode, 0) << entry.err;
    const std::string text = ReadText(dir / "entry.desktop");
    // Without a new name, the entry must match the template byte for byte.
    if (!c.name) {
      EXPECT_EQ(text, ReadText(entryTemplate));
    } else {
      EXPECT_NE(text.find(std::string("\nName=") + c.name + "\n"), std::string::npos) << text;
      // The entry must not keep the old title in any other key either.
      EXPECT_EQ(text.find("Kivera"), std::string::npos) << "nothing of Kivera 6 left in it:\n" << text;
    }
    // The cases show how the name is derived: the BOM and CR are dropped, the text is lower-cased,
    // non-ASCII bytes vanish, and each run of other characters becomes one hyphen, so "C:\Party;
    // $HOME" becomes "c-party-home".
    const TProcessResult name = RunProgram(SourceDir() + "/scripts/release-name.sh",
                                           {dir / "data", "1.0.0", "linux-x86_64"});
    EXPECT_EQ(name.exitCode, 0) << name.err;
    EXPECT_EQ(name.out, std::string(c.release) + "\n");
  }
}
