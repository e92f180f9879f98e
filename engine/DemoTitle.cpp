/*
 * Checks that text is one line of valid UTF-8 without control characters, and turns a title file's
 * bytes to and from that text. ParseDemoTitle strips what editors add, then checks emptiness,
 * length and line count before handing the rest to TextProblem.
 */
#include "engine/DemoTitle.h"

std::string TextProblem(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return "holds a control character";
    size_t extra = 0;
    uint32_t code = byte;
    // The lead byte sets how many continuation bytes follow and the code point's top bits; 0x80 to
    // 0xC1 and 0xF5 up are never valid leads.
    if (byte >= 0xF0 && byte <= 0xF4) extra = 3, code = byte & 0x07;
    else if (byte >= 0xE0 && byte <= 0xEF) extra = 2, code = byte & 0x0F;
    else if (byte >= 0xC2 && byte <= 0xDF) extra = 1, code = byte & 0x1F;
    else if (byte >= 0x80) return "is not UTF-8 text";
    for (size_t k = 1; k <= extra; ++k) {
      if (i + k >= text.size()) return "is not UTF-8 text";
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return "is not UTF-8 text";
      // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (such as E0 80 80 for 0), code points past the Unicode range, and
    // surrogates.
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return "is not UTF-8 text";
    // Code points 0x80 to 0x9F are the C1 control characters.
    if (code >= 0x80 && code < 0xA0) return "holds a control character";
    i += extra + 1;
  }
  return {};
}

std::vector<uint8_t> DemoTitleBytes(const std::string& title) {
  std::vector<uint8_t> bytes(title.begin(), title.end());
  bytes.push_back('\n');
  return bytes;
}

bool ParseDemoTitle(const std::vector<uint8_t>& bytes, std::string& title, std::string& problem) {
  std::string text(bytes.begin(), bytes.end());
  // Editors on some systems start UTF-8 text with a byte-order mark and end lines with CR LF.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // Only one final line end is removed, LF then CR, so "ab\n\n" keeps a line feed and is refused
  // as more than one line.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (text.empty()) problem = "is empty";
  else if (text.size() > MaxDemoTitleBytes) problem = "is longer than " + std::to_string(MaxDemoTitleBytes) + " bytes";
  else if (text.find('\n') != std::string::npos) problem = "is more than one line";
  else problem = TextProblem(text);
  if (!problem.empty()) return false;
  title = text;
  return true;
}
