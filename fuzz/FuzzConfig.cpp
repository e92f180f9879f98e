// libFuzzer target: the data generator's config reader.
//
// Input: the text of a config file, any bytes. It is either refused with a TConfigError
// that names the file, or read into an invitation whose values all lie in the ranges the
// generator draws and composes with; the words derived from it must then be made without
// failing.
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TInvitation invitation;
  try {
    invitation = ParseConfig(text, "fuzz.ini");
  } catch (const TConfigError& error) {
    Require(std::string(error.what()).rfind("fuzz.ini:", 0) == 0);
    return 0;
  }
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
