// Config: the invitation's words and choices, read from one small commented text file.
//
//   # a comment line          [section]          key = value   # a note after the value
//
// Sections and keys are listed in the Kivera 6 example, tools/datagen/kivera6.ini, which
// also documents every value. A TInvitation left as constructed is the Kivera 6 one, so
// the generator without --config makes the same data as with that file. Every problem is
// reported as "FILE:LINE: [section] key: what is wrong" (line 0: the file as a whole).
// Does not: look fonts up (only names them), draw, compose or write anything.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

struct TDate {
  int Year = 2027, Month = 8, Day = 20;  // a real calendar day
};

using TColour = std::array<float, 3>;  // R, G, B in 0..1, the pictures' own (sRGB) values

struct TInvitation {
  // Words. Titles show Name in capitals followed by Edition: "KIVERA 6".
  std::string Name = "Kivera";
  std::string Edition = "6";
  std::string Description = "the sixth Kivera demoparty";
  TDate First = {2027, 8, 20}, Last = {2027, 8, 22};  // Last >= First, at most 14 days on
  std::string Place = "Harbour Hall, Kivera";
  std::string PlaceNote = "an old warehouse by the water";
  std::string Tagline = "bring your computer, bring your friends";
  std::vector<std::string> Competitions = {"demo", "intro", "music", "graphics", "wild"};
  std::string CompetitionsNote = "prizes, big screen, all weekend";
  std::vector<std::string> Greetings = {"Quiet Raster",  "Polygon Orchard", "Zero Page Union", "Cobalt Echo",
                                        "Lantern Array", "Static Gardens",  "Moiré Factory",   "Nebula Tapes"};
  std::string CreditCode = "Kivera engine crew";
  std::string CreditMusic = "Kivera sound lab";
  std::string CreditGraphics = "Kivera pixel dept";
  std::string Closing = "see you there";
  std::string WindowTitle;  // empty: Name, Edition and " Invitro", as "Kivera6 Invitro"

  // Looks.
  TColour Background = {0.015f, 0.022f, 0.055f};  // the darkest ground
  TColour Haze = {0.035f, 0.06f, 0.14f};          // the lighter ground of skies and gradients
  TColour Main = {0.12f, 0.85f, 1.0f};            // rules, glows, cool text
  TColour Accent = {1.0f, 0.55f, 0.12f};          // dates, labels, warm lights
  TColour Text = {1.0f, 1.0f, 1.0f};              // the brightest text
  // "Family:Style" found through fontconfig, or the path of a font file.
  std::string TitleFont = "DejaVu Sans:Bold";
  std::string BodyFont = "DejaVu Sans:Book";
  std::string SmallFont = "Liberation Serif:Italic";
  uint32_t PictureSeed = 0;  // noise of the pictures; 0 is the Kivera 6 look

  // Music.
  double Tempo = 128;      // beats per minute, MinTempo..MaxTempo
  int KeyShift = 0;        // semitones from A minor, -6..5
  uint32_t MusicSeed = 0;  // 0: the theme and drums as written; others vary them
  int ExtraBlocks = 0;     // 4-bar blocks added to the room and the peak, 0..MaxExtraBlocks
  double LengthAsked = 0;  // [music] length as written; 0 when not given

  // Where the file gave each key ("look.title_font" -> its line), for problems found only
  // when a value is used (a font FreeType cannot read); empty for the built-in invitation.
  std::map<std::string, int> KeyLines;
};

constexpr double MinTempo = 125, MaxTempo = 155;
constexpr int BaseBars = 50;  // the arrangement without extra blocks
constexpr int MaxExtraBlocks = 4;
constexpr size_t MinGreetings = 1, MaxGreetings = 40;
constexpr size_t MaxConfigBytes = 1 << 20;  // a config is a page of text

class TConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the text of a config file (a UTF-8 byte-order mark is skipped); fileName only
// names it in messages. Throws TConfigError.
TInvitation ParseConfig(const std::string& text, const std::string& fileName);
// Reads and parses a file; anything but a regular file of at most 1 MiB is refused without
// reading it (a directory, FIFO or device), as a TConfigError too.
TInvitation ReadConfigFile(const std::string& path);
// "FILE:LINE: [section] key: problem" for a value found wrong after parsing; line 0 when
// the file did not give the key, "(no --config)" for an empty fileName.
TConfigError ConfigProblem(const std::string& fileName, const TInvitation& invitation, const std::string& section,
                           const std::string& key, const std::string& problem);

// Derived words, as the pictures show them.
std::string UpperCase(const std::string& text);  // a-z and Latin-1 letters; others unchanged
std::string TitleText(const TInvitation& invitation);        // "KIVERA 6"
std::string WindowTitleText(const TInvitation& invitation);  // "Kivera6 Invitro"
std::string DatesText(const TInvitation& invitation);        // "20–22 AUGUST 2027"
std::string DatesNumeric(const TInvitation& invitation);     // "20–22.08.2027"
std::string CompetitionsText(const TInvitation& invitation);  // "demo · intro · ..."
// Seconds of music the arrangement lasts at this tempo with this many extra blocks.
double MusicSeconds(double tempo, int extraBlocks);
// The music grows in whole 4-bar blocks: a [music] length between two is rounded to the
// nearer. The note that says so; empty when the length was met (or not given).
std::string LengthNote(const TInvitation& invitation);
