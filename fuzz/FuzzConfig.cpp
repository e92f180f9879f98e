// libFuzzer target: the data generator's config reader.
//
// Input: the text of a config file, any bytes. It is either refused with a TConfigError
// that names the file and a line of it, or read into an invitation whose values all lie in
// the ranges the generator draws and composes with; the words derived from it must then be
// made without failing. The same text after a UTF-8 byte-order mark reads the same, and a
// text past the size bound is refused before it is parsed.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "tools/datagen/Config.h"

namespace {
void Require(bool condition) {
  if (!condition) std::abort();
}

bool InUnit(const TColour& colour) {
  for (float c : colour)
    if (!(c >= 0.0f && c <= 1.0f)) return false;
  return true;
}

// What the text reads as: the error's words, or the greetings and key lines of the invitation.
std::string Outcome(const std::string& text, TInvitation* invitation) {
  try {
    const TInvitation read = ParseConfig(text, "fuzz.ini");
    if (invitation) *invitation = read;
    std::string outcome;
    for (const std::string& name : read.Greetings) outcome += name + "\n";
    for (const auto& [key, line] : read.KeyLines) outcome += key + "=" + std::to_string(line) + "\n";
    return outcome;
  } catch (const TConfigError& error) {
    const std::string what = error.what();
    Require(what.rfind("fuzz.ini:", 0) == 0);
    // The line named lies in the text (0: the file as a whole).
    const long line = std::strtol(what.c_str() + 9, nullptr, 10);
    Require(line >= 0 && line <= long(std::count(text.begin(), text.end(), '\n')) + 1);
    return "error: " + what;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TInvitation invitation;
  const std::string outcome = Outcome(text, &invitation);
  const std::string mark = "\xEF\xBB\xBF";
  if (text.compare(0, 3, mark) != 0 && text.size() + 3 <= MaxConfigBytes) Require(Outcome(mark + text, nullptr) == outcome);
  static const bool boundChecked = [&] {
    Require(Outcome(text + std::string(MaxConfigBytes + 1 - std::min(text.size(), MaxConfigBytes), '#'), nullptr)
                .rfind("error: fuzz.ini:0: larger than", 0) == 0);
    return true;
  }();
  (void)boundChecked;
  if (outcome.rfind("error: ", 0) == 0) return 0;
  Require(invitation.Greetings.size() >= MinGreetings && invitation.Greetings.size() <= MaxGreetings);
  Require(invitation.Tempo >= MinTempo && invitation.Tempo <= MaxTempo);
  Require(invitation.KeyShift >= -6 && invitation.KeyShift <= 5);
  Require(invitation.ExtraBlocks >= 0 && invitation.ExtraBlocks <= MaxExtraBlocks);
  for (const TColour* colour : {&invitation.Background, &invitation.Haze, &invitation.Main, &invitation.Accent, &invitation.Text})
    Require(InUnit(*colour));
  for (const std::string& name : invitation.Greetings) Require(!name.empty() && name.size() <= 40);
  Require(!TitleText(invitation).empty());
  Require(!DatesText(invitation).empty() && !DatesNumeric(invitation).empty());
  CompetitionsText(invitation);
  return 0;
}
