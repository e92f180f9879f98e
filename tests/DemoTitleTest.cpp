// The window title a data set carries: what the file may hold, and the bytes the generator
// writes coming back as the same title.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/DemoTitle.h"

namespace {
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
}  // namespace

TEST(DemoTitle, ReadsOneLineOfTextAndRefusesTheRest) {
  const std::string longest(MaxDemoTitleBytes, 'x');
  const struct {
    std::string file;
    std::string title;  // empty: refused, for problem
    std::string problem;
  } cases[] = {
      {"Nordlicht3 Invitro\n", "Nordlicht3 Invitro", ""},
      {"Nordlicht3 Invitro", "Nordlicht3 Invitro", ""},                 // no line end
      {"\xEF\xBB\xBFTroms\xC3\xB8 Party\r\n", "Troms\xC3\xB8 Party", ""},  // an editor's mark and CR LF
      {longest + "\n", longest, ""},
      {"", "", "is empty"},
      {"\n", "", "is empty"},
      {longest + "x", "", "is longer than 100 bytes"},
      {"Nordlicht\nInvitro\n", "", "is more than one line"},
      {"Nord\tlicht", "", "holds a control character"},
      {"Nord\xC3licht", "", "is not UTF-8 text"},
      {"Nord\xED\xA0\x80licht", "", "is not UTF-8 text"},  // a UTF-16 surrogate
  };
  for (const auto& c : cases) {
    std::string title = "before", problem;
    const bool read = ParseDemoTitle(Bytes(c.file), title, problem);
    EXPECT_EQ(read, !c.title.empty()) << c.file << ": " << problem;
    EXPECT_EQ(problem, c.problem) << c.file;
    EXPECT_EQ(title, c.title.empty() ? "before" : c.title) << "a refused file leaves the title as it was";
  }
}

TEST(DemoTitle, WrittenTitlesReadBackTheSame) {
  for (const std::string& title : {std::string(DefaultDemoTitle), std::string("Café Night, Oslo"),
                                   std::string(MaxDemoTitleBytes, 'x')}) {
    const std::vector<uint8_t> bytes = DemoTitleBytes(title);
    EXPECT_LE(bytes.size(), MaxDemoTitleFileBytes);
    std::string read, problem;
    EXPECT_TRUE(ParseDemoTitle(bytes, read, problem)) << problem;
    EXPECT_EQ(read, title);
  }
}
