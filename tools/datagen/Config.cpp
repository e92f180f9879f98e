/*
 * Turns the text of a small sectioned config file into a TInvitation, and derives the display
 * strings the pictures use from one. ParseConfig walks the lines, tracks the current [section],
 * strips notes and looks each key up in the Rules table. Each rule's setter parses the value into
 * the invitation and leaves a problem string, which ParseConfig turns into a TConfigError located
 * by Where. Required keys are checked after the last line. The music length is settled last
 * because it depends on the tempo, which may come anywhere in the file. KeyLines keeps the line of
 * each accepted key so ConfigProblem can point at values found wrong later.
 */
#include "tools/datagen/Config.h"

#include "engine/DemoTitle.h"

#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <filesystem>
#include <sstream>

#include "platform/Files.h"

namespace {
constexpr size_t MaxTextBytes = 100;      // any one line of words
constexpr size_t MaxNameBytes = 40;       // a greeted group, a competition
// Counts days after the first, so a party spans at most 15 calendar days.
constexpr int MaxDays = 14;

// Used both in ParseDate's messages and in DatesText, indexed by month minus one.
const char* const MonthNames[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                    "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

struct TKeyPlace {
  std::string Section, Key;
  int Line = 0;
};

std::string Where(const std::string& file, const TKeyPlace& place) {
  std::string where = file + ":" + std::to_string(place.Line) + ": ";
  if (!place.Section.empty()) where += "[" + place.Section + "] ";
  if (!place.Key.empty()) where += place.Key + ": ";
  return where;
}

[[noreturn]] void Fail(const std::string& file, const TKeyPlace& place, const std::string& problem) {
  throw TConfigError(Where(file, place) + problem);
}

std::string Trim(const std::string& text) {
  // Trailing '\r' is trimmed too, so files with CRLF line ends read the same as LF ones.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A '#' that starts the value or follows white space, and is itself followed by white
// space or the end, starts a note: "#1fd9ff" stays a colour.
std::string StripNote(const std::string& value) {
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '#') continue;
    const bool afterSpace = i == 0 || value[i - 1] == ' ' || value[i - 1] == '\t';
    const bool beforeSpace = i + 1 == value.size() || value[i + 1] == ' ' || value[i + 1] == '\t';
    // "blue # note" gives "blue", while "a#b" and "#1fd9ff" keep their '#' because a space must
    // lie on both sides.
    if (afterSpace && beforeSpace) return Trim(value.substr(0, i));
  }
  return Trim(value);
}

bool ParseDouble(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars takes no leading '+' or white space, and ptr == end rejects trailing text; isfinite
  // turns away "inf" and "nan", which from_chars would accept.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool ParseFloat(const std::string& text, float& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

bool ParseUnsigned(const std::string& text, uint32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // An unsigned from_chars refuses a sign, so "-1" and "+5" fail, as do values above 4294967295
  // (result_out_of_range).
  return ec == std::errc() && ptr == end && !text.empty();
}

std::vector<std::string> SplitWords(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(Trim(part));
  // getline drops a final empty field, so "demo,intro," would give two names; this restores the
  // empty third, which CheckText then reports. An empty text gives no parts at all.
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1..12; ParseDate checks that before calling.
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1 March of year 0 (proleptic Gregorian): only differences are used.
long DayNumber(const TDate& date) {
  const int y = date.Month <= 2 ? date.Year - 1 : date.Year;
  const int m = date.Month <= 2 ? date.Month + 9 : date.Month - 3;
  // The year starts in March so the leap day falls at its end. Example: 2028-02-28 is y 2027, m
  // 11, and 2028-03-01 is y 2028, m 0; the year terms differ by 366 and the month-and-day terms by
  // 364, so the difference is 2, counting 29 February.
  return 365L * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + date.Day - 1;
}

// "YYYY-MM-DD"; the problem, or empty.
std::string ParseDate(const std::string& text, TDate& date) {
  // Only the exact ten-character form is read: "2027-8-20" fails here on its length.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return "'" + text + "' is not a date like 2027-08-20";
  uint32_t year = 0, month = 0, day = 0;
  if (!ParseUnsigned(text.substr(0, 4), year) || !ParseUnsigned(text.substr(5, 2), month) ||
      !ParseUnsigned(text.substr(8, 2), day))
    return "'" + text + "' is not a date like 2027-08-20";
  if (year < 1970 || year > 9999) return "year " + std::to_string(year) + " is out of range (1970 to 9999)";
  if (month < 1 || month > 12) return text + " is impossible: there is no month " + std::to_string(month);
  // Example: "2027-02-29" is reported as impossible because FEBRUARY 2027 has 28 days.
  if (day < 1 || int(day) > DaysInMonth(int(year), int(month)))
    return text + " is impossible: " + std::string(MonthNames[month - 1]) + " " + std::to_string(year) + " has " +
           std::to_string(DaysInMonth(int(year), int(month))) + " days";
  date = {int(year), int(month), int(day)};
  return {};
}

// "#rrggbb" or three numbers from 0 to 1; the problem, or empty.
std::string ParseColour(const std::string& text, TColour& colour) {
  if (!text.empty() && text[0] == '#') {
    if (text.size() != 7 || text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      return "'" + text + "' is not a colour: #rrggbb or three numbers from 0 to 1";
    // Each pair of hex digits is scaled by 255, so "#ff8000" gives 1.0, about 0.502 and 0.0.
    for (size_t c = 0; c < 3; ++c) colour[c] = float(std::stoi(text.substr(1 + 2 * c, 2), nullptr, 16)) / 255.0f;
    return {};
  }
  std::istringstream stream(text);
  std::vector<std::string> parts;
  std::string part;
  while (stream >> part) parts.push_back(part);
  // Numbers are parsed into a copy, so a failed value leaves the colour as it was.
  TColour parsed{};
  bool ok = parts.size() == 3;
  for (size_t c = 0; ok && c < 3; ++c) ok = ParseFloat(parts[c], parsed[c]) && parsed[c] >= 0 && parsed[c] <= 1;
  if (!ok) return "'" + text + "' is not a colour: #rrggbb or three numbers from 0 to 1";
  colour = parsed;
  return {};
}

// "A minor", "F# minor", "Bb minor": semitones from A folded into -6..5; the problem, or empty.
std::string ParseKey(const std::string& text, int& shift) {
  std::istringstream stream(text);
  std::string note, mode, rest;
  // Any third word lands in rest and makes the text unusable as a key.
  stream >> note >> mode >> rest;
  for (char& c : mode) c = char(std::tolower(static_cast<unsigned char>(c)));
  const std::string usage = "'" + text + "' is not a key like A minor, F# minor or Bb minor";
  if (note.empty() || note.size() > 2 || mode.empty() || !rest.empty()) return usage;
  const char letter = char(std::toupper(static_cast<unsigned char>(note[0])));
  const int fromC[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (letter < 'A' || letter > 'G') return usage;
  int semitone = fromC[letter - 'A'];
  if (note.size() == 2) {
    // Only a lower-case 'b' is a flat, since the note's second character is not case-folded.
    if (note[1] == '#') ++semitone;
    else if (note[1] == 'b') --semitone;
    else return usage;
  }
  if (mode == "major") return "only minor keys: the chords are i - VI - III - VII of a minor key";
  if (mode != "minor") return usage;
  // Folds the distance from A into -6..5. Example: "F# minor" is 5+1 = 6, (6-9) folds to 9, then
  // 9-12 = -3; "Bb minor" is 10, giving 1; "C minor" is 0, giving 3.
  shift = ((semitone - 9) % 12 + 12) % 12;
  if (shift > 5) shift -= 12;
  return {};
}

using TSetter = void (*)(TInvitation&, const std::string& value, std::string& problem);

// Checks in order: emptiness, then whatever TextProblem reports, returned as is, then the byte
// length.
std::string CheckText(const std::string& value, size_t limit) {
  if (value.empty()) return "is empty";
  const std::string problem = TextProblem(value);
  if (!problem.empty()) return problem;
  if (value.size() > limit) return "is longer than " + std::to_string(limit) + " bytes";
  return {};
}

template <std::string TInvitation::*Field>
void SetText(TInvitation& invitation, const std::string& value, std::string& problem) {
  // The problem is overwritten here, so an empty result means the value is accepted.
  problem = CheckText(value, MaxTextBytes);
  invitation.*Field = value;
}

template <TColour TInvitation::*Field>
void SetColour(TInvitation& invitation, const std::string& value, std::string& problem) {
  problem = ParseColour(value, invitation.*Field);
}

void SetEdition(TInvitation& invitation, const std::string& value, std::string& problem) {
  // A party without numbered editions leaves it empty.
  problem = value.empty() ? std::string() : CheckText(value, 12);
  invitation.Edition = value;
}

void SetDates(TInvitation& invitation, const std::string& value, std::string& problem) {
  const size_t dots = value.find("..");
  const std::string first = Trim(value.substr(0, dots));
  // Accepts "2027-08-20 .. 2027-08-22" or a single date, which then stands for both first and last
  // day.
  const std::string last = dots == std::string::npos ? first : Trim(value.substr(dots + 2));
  problem = ParseDate(first, invitation.First);
  if (problem.empty()) problem = ParseDate(last, invitation.Last);
  if (!problem.empty()) return;
  const long days = DayNumber(invitation.Last) - DayNumber(invitation.First);
  if (days < 0) problem = "the last day " + last + " comes before the first " + first;
  else if (days > MaxDays) problem = "a party of " + std::to_string(days + 1) + " days: at most " + std::to_string(MaxDays + 1);
}

void SetCompetitions(TInvitation& invitation, const std::string& value, std::string& problem) {
  invitation.Competitions = SplitWords(value, ',');
  if (invitation.Competitions.size() > 8) problem = "more than 8 competitions";
  // Names are checked only while no problem has been found, so the first bad one is the one
  // reported.
  for (const std::string& name : invitation.Competitions)
    if (problem.empty()) {
      problem = CheckText(name, MaxNameBytes);
      if (!problem.empty()) problem = "'" + name + "' " + problem;
    }
}

void SetGroup(TInvitation& invitation, const std::string& value, std::string& problem) {
  // Called once per group line, because the group rule repeats; the count is compared before this
  // value is added.
  problem = CheckText(value, MaxNameBytes);
  if (invitation.Greetings.size() >= MaxGreetings)
    problem = "more than " + std::to_string(MaxGreetings) + " groups";
  invitation.Greetings.push_back(value);
}

template <std::string TInvitation::*Field>
void SetFont(TInvitation& invitation, const std::string& value, std::string& problem) {
  problem = CheckText(value, 4096);
  // A path names a regular file that must be there (FreeType would wait on a FIFO for ever);
  // a family is looked up later, with a fallback.
  if (problem.empty() && value.find('/') != std::string::npos) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(value, error);
    if (error)
      problem = "missing font file " + value + ": " + error.message();
    else if (!std::filesystem::is_regular_file(status))
      problem = "font file " + value + " is not a regular file";
  }
  invitation.*Field = value;
}

template <uint32_t TInvitation::*Field>
void SetSeed(TInvitation& invitation, const std::string& value, std::string& problem) {
  // The problem is set only on failure; it arrives empty from ParseConfig, so a valid seed leaves
  // none.
  if (!ParseUnsigned(value, invitation.*Field)) problem = "'" + value + "' is not a whole number from 0 to 4294967295";
}

void SetTempo(TInvitation& invitation, const std::string& value, std::string& problem) {
  double tempo = 0;
  // A value that fails to parse leaves tempo 0, which is what gets stored.
  if (!ParseDouble(value, tempo)) {
    problem = "'" + value + "' is not a number";
  } else if (tempo < MinTempo || tempo > MaxTempo) {
    // Slower, and the room would start after its title card; faster, and the greetings
    // strip could not cross the screen in the credits.
    std::ostringstream text;
    // ostringstream prints the limits without decimals, as in "(125 to 155 beats per minute)".
    text << value << " is out of range (" << MinTempo << " to " << MaxTempo << " beats per minute)";
    problem = text.str();
  }
  invitation.Tempo = tempo;
}

void SetKey(TInvitation& invitation, const std::string& value, std::string& problem) {
  problem = ParseKey(value, invitation.KeyShift);
}

// Required keys must appear at least once; Repeats lets a key be given on many lines, as greeting
// groups are.
struct TKeyRule {
  const char* Section;
  const char* Key;
  TSetter Set;
  bool Required;
  bool Repeats;
};

// Table order decides which missing key is reported first after parsing, and any section named
// here counts as a known section.
const TKeyRule Rules[] = {
    {"party", "name", SetText<&TInvitation::Name>, true, false},
    {"party", "edition", SetEdition, true, false},
    {"party", "description", SetText<&TInvitation::Description>, true, false},
    {"party", "dates", SetDates, true, false},
    {"party", "place", SetText<&TInvitation::Place>, true, false},
    {"party", "place_note", SetText<&TInvitation::PlaceNote>, true, false},
    {"party", "tagline", SetText<&TInvitation::Tagline>, true, false},
    {"party", "competitions", SetCompetitions, true, false},
    {"party", "competitions_note", SetText<&TInvitation::CompetitionsNote>, true, false},
    {"party", "closing", SetText<&TInvitation::Closing>, true, false},
    {"party", "title", SetText<&TInvitation::WindowTitle>, false, false},
    {"credits", "code", SetText<&TInvitation::CreditCode>, true, false},
    {"credits", "music", SetText<&TInvitation::CreditMusic>, true, false},
    {"credits", "graphics", SetText<&TInvitation::CreditGraphics>, true, false},
    {"greetings", "group", SetGroup, true, true},
    {"look", "background", SetColour<&TInvitation::Background>, false, false},
    {"look", "haze", SetColour<&TInvitation::Haze>, false, false},
    {"look", "main", SetColour<&TInvitation::Main>, false, false},
    {"look", "accent", SetColour<&TInvitation::Accent>, false, false},
    {"look", "text", SetColour<&TInvitation::Text>, false, false},
    {"look", "title_font", SetFont<&TInvitation::TitleFont>, false, false},
    {"look", "body_font", SetFont<&TInvitation::BodyFont>, false, false},
    {"look", "small_font", SetFont<&TInvitation::SmallFont>, false, false},
    {"look", "seed", SetSeed<&TInvitation::PictureSeed>, false, false},
    {"music", "tempo", SetTempo, false, false},
    {"music", "key", SetKey, false, false},
    {"music", "seed", SetSeed<&TInvitation::MusicSeed>, false, false},
    {"music", "length", nullptr, false, false},  // checked once the tempo is known
};

// Linear search; the table has few entries and each line looks up once.
const TKeyRule* FindRule(const std::string& section, const std::string& key) {
  for (const TKeyRule& rule : Rules)
    if (section == rule.Section && key == rule.Key) return &rule;
  return nullptr;
}
}  // namespace

TInvitation ParseConfig(const std::string& fileText, const std::string& fileName) {
  // The size limit is checked on the raw text, byte-order mark included.
  if (fileText.size() > MaxConfigBytes) Fail(fileName, {}, "larger than " + std::to_string(MaxConfigBytes) + " bytes");
  // Editors on some systems start UTF-8 text with a byte-order mark; it is no part of line 1.
  const std::string text = fileText.compare(0, 3, "\xEF\xBB\xBF") == 0 ? fileText.substr(3) : fileText;
  TInvitation invitation;
  // The built-in greetings must not mix with the file's, so the file's groups replace them
  // entirely.
  invitation.Greetings.clear();
  // Remembers each section's header line, both to refuse a second header and to locate keys
  // reported missing.
  std::map<std::string, int> sectionLines;
  std::set<std::pair<std::string, std::string>> seen;
  std::string section, lengthValue;
  TKeyPlace lengthPlace;
  int lineNumber = 0;
  std::istringstream stream(text);
  std::string rawLine;
  while (std::getline(stream, rawLine)) {
    ++lineNumber;
    const std::string line = Trim(rawLine);
    // Whole-line comments may start with '#' or ';'; within a value only StripNote's rule applies.
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      section = close == std::string::npos ? std::string() : Trim(line.substr(1, close - 1));
      const std::string after = close == std::string::npos ? std::string() : StripNote(line.substr(close + 1));
      // "[look]  # colours" is accepted because the note is stripped, but "[look] x" or an
      // unclosed '[' is not.
      if (close == std::string::npos || !after.empty())
        Fail(fileName, {"", "", lineNumber}, "'" + line + "' is not a section header like [party]");
      // Checked before the section is known, but an unknown section fails below and is never
      // recorded.
      if (sectionLines.count(section)) Fail(fileName, {section, "", lineNumber}, "appears twice");
      bool known = false;
      for (const TKeyRule& rule : Rules) known = known || section == rule.Section;
      if (!known) Fail(fileName, {section, "", lineNumber}, "unknown section (party, credits, greetings, look, music)");
      sectionLines[section] = lineNumber;
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) Fail(fileName, {section, "", lineNumber}, "'" + line + "' is not key = value");
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = StripNote(line.substr(equals + 1));
    const TKeyPlace place{section, key, lineNumber};
    if (section.empty()) Fail(fileName, place, "a key before the first [section]");
    const TKeyRule* rule = FindRule(section, key);
    if (!rule) Fail(fileName, place, "unknown key");
    // insert().second is false when the pair was already there, which catches a repeated single
    // key.
    if (!rule->Repeats && !seen.insert({section, key}).second) Fail(fileName, place, "given twice");
    // Also records repeating keys, so the required check below sees that at least one group was
    // given.
    seen.insert({section, key});
    // Only the length rule has no setter: its value is kept aside until the tempo, which may come
    // later, is known.
    if (!rule->Set) {
      lengthValue = value;
      lengthPlace = place;
      continue;
    }
    std::string problem;
    rule->Set(invitation, value, problem);
    if (!problem.empty()) Fail(fileName, place, problem);
    // Recorded only after a value is accepted, so ConfigProblem can name the line of a value found
    // wrong later.
    invitation.KeyLines[section + "." + key] = lineNumber;
  }
  for (const TKeyRule& rule : Rules) {
    if (!rule.Required || seen.count({rule.Section, rule.Key})) continue;
    const auto header = sectionLines.find(rule.Section);
    Fail(fileName, {rule.Section, rule.Key, header == sectionLines.end() ? 0 : header->second},
         rule.Repeats ? "at least " + std::to_string(MinGreetings) + " needed" : "missing");
  }
  // A nonzero line means the key was given even with an empty value, which then fails as not a
  // number.
  if (!lengthValue.empty() || lengthPlace.Line != 0) {
    double seconds = 0;
    if (!ParseDouble(lengthValue, seconds)) Fail(fileName, lengthPlace, "'" + lengthValue + "' is not a number of seconds");
    const double shortest = MusicSeconds(invitation.Tempo, 0), longest = MusicSeconds(invitation.Tempo, MaxExtraBlocks);
    const double block = MusicSeconds(invitation.Tempo, 1) - shortest;
    // Half a block of slack at each end. Example at 128 beats per minute: shortest 93.75 s,
    // longest 123.75 s, blocks 7.5 s, so 90.0 to 127.5 s is accepted.
    if (seconds < shortest - block / 2 || seconds > longest + block / 2) {
      std::ostringstream problem, range;
      range.precision(1);
      range << std::fixed << shortest << " to " << longest << " s in steps of " << block;
      problem << lengthValue << " s cannot be reached at " << invitation.Tempo << " beats per minute (" << range.str() << ")";
      Fail(fileName, lengthPlace, problem.str());
    }
    // Rounds to the nearer block: 100 s at 128 gives (100-93.75)/7.5 = 0.83, so 1 block. The clamp
    // catches the half-block edges, where lround(-0.5) is -1 and 4.5 rounds to 5.
    invitation.ExtraBlocks = std::clamp(int(std::lround((seconds - shortest) / block)), 0, MaxExtraBlocks);
    invitation.LengthAsked = seconds;
  }
  return invitation;
}

TInvitation ReadConfigFile(const std::string& path) {
  // Only a regular file, and its size is checked before a byte is read: a FIFO or device
  // would block or never end.
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, MaxConfigBytes)) {
    // An EFBIG errno is taken as the size limit being hit, so it gets the same message as
    // ParseConfig's size check.
    if (errno == EFBIG) Fail(path, {}, "larger than " + std::to_string(MaxConfigBytes) + " bytes");
    Fail(path, {}, "cannot be read: " + FileErrorText(errno));
  }
  return ParseConfig(std::string(bytes.begin(), bytes.end()), path);
}

TConfigError ConfigProblem(const std::string& fileName, const TInvitation& invitation, const std::string& section,
                           const std::string& key, const std::string& problem) {
  // Uses the same "section.key" form that ParseConfig stored, so the lookup matches only keys the
  // file gave.
  const auto line = invitation.KeyLines.find(section + "." + key);
  const TKeyPlace place{section, key, line == invitation.KeyLines.end() ? 0 : line->second};
  return TConfigError(Where(fileName.empty() ? "(no --config)" : fileName, place) + problem);
}

std::string UpperCase(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    // Only ASCII a-z and two-byte UTF-8 sequences led by 0xC3 change; every other byte is copied.
    if (byte >= 'a' && byte <= 'z') {
      out[i] = char(byte - 32);
    } else if (byte == 0xC3 && i + 1 < out.size()) {
      // U+00E0..U+00FE are the capitals U+00C0..U+00DE, except the division sign U+00F7.
      const auto next = static_cast<unsigned char>(out[i + 1]);
      // The continuation byte drops by 0x20: "é" (C3 A9) becomes "É" (C3 89). The lead byte is
      // skipped in either case.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = char(next - 0x20);
      ++i;
    }
  }
  return out;
}

std::string TitleText(const TInvitation& invitation) {
  const std::string name = UpperCase(invitation.Name);
  return invitation.Edition.empty() ? name : name + " " + UpperCase(invitation.Edition);
}

std::string WindowTitleText(const TInvitation& invitation) {
  // Name and Edition are joined without a space, unlike TitleText.
  return invitation.WindowTitle.empty() ? invitation.Name + invitation.Edition + " Invitro" : invitation.WindowTitle;
}

std::string DatesText(const TInvitation& invitation) {
  const TDate& a = invitation.First;
  const TDate& b = invitation.Last;
  const std::string dash = "–";
  auto day = [](const TDate& d) { return std::to_string(d.Day); };
  auto month = [](const TDate& d) { return std::string(MonthNames[d.Month - 1]); };
  auto year = [](const TDate& d) { return std::to_string(d.Year); };
  // The more fields the two dates share, the fewer are repeated: 30 August to 2 September 2027
  // gives "30 AUGUST – 2 SEPTEMBER 2027".
  if (a.Year != b.Year) return day(a) + " " + month(a) + " " + year(a) + " " + dash + " " + day(b) + " " + month(b) + " " + year(b);
  if (a.Month != b.Month) return day(a) + " " + month(a) + " " + dash + " " + day(b) + " " + month(b) + " " + year(b);
  if (a.Day != b.Day) return day(a) + dash + day(b) + " " + month(b) + " " + year(b);
  return day(a) + " " + month(a) + " " + year(a);
}

std::string DatesNumeric(const TInvitation& invitation) {
  // Pads to two digits, so days and months always take two places, as in "05.09.2027".
  auto two = [](int value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
  const TDate& a = invitation.First;
  const TDate& b = invitation.Last;
  const std::string dash = "–";
  if (a.Year != b.Year)
    return two(a.Day) + "." + two(a.Month) + "." + std::to_string(a.Year) + dash + two(b.Day) + "." + two(b.Month) + "." +
           std::to_string(b.Year);
  // Example: 30 August to 2 September 2027 gives "30.08.–02.09.2027", the year only once.
  if (a.Month != b.Month) return two(a.Day) + "." + two(a.Month) + "." + dash + two(b.Day) + "." + two(b.Month) + "." + std::to_string(b.Year);
  if (a.Day != b.Day) return two(a.Day) + dash + two(b.Day) + "." + two(b.Month) + "." + std::to_string(b.Year);
  return two(a.Day) + "." + two(a.Month) + "." + std::to_string(a.Year);
}

std::string CompetitionsText(const TInvitation& invitation) {
  std::string text;
  // Joins with a middle dot; an empty list gives an empty string.
  for (const std::string& name : invitation.Competitions) text += (text.empty() ? "" : " · ") + name;
  return text;
}

// Each bar has four beats. Example: 50 bars at 128 beats per minute is 200 beats, 93.75 s; each
// extra block adds 16 beats, 7.5 s.
double MusicSeconds(double tempo, int extraBlocks) { return double(BaseBars + 4 * extraBlocks) * 4 * 60.0 / tempo; }

std::string LengthNote(const TInvitation& invitation) {
  const double made = MusicSeconds(invitation.Tempo, invitation.ExtraBlocks);
  // The 0.05 s tolerance absorbs rounding in a length written to two decimals; LengthAsked is 0
  // when no length was given.
  if (invitation.LengthAsked <= 0 || std::abs(made - invitation.LengthAsked) < 0.05) return "";
  char text[200];
  std::snprintf(text, sizeof text,
                "[music] length %.2f s is not a whole number of blocks at %g beats per minute; "
                "the music is %.2f s",
                invitation.LengthAsked, invitation.Tempo, made);
  return text;
}
