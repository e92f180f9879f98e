// DemoTitle: the window title a data set carries in "title.txt", one line of UTF-8 text, so
// an invitation generated for another party names that party in its window.
//
//   std::string title = DefaultDemoTitle, problem;
//   if (ReadFileBytes(DemoTitleFile, bytes, MaxDemoTitleFileBytes) && !ParseDemoTitle(bytes, title, problem)) ...
//   WriteFileBytes(directory + "/" + DemoTitleFile, DemoTitleBytes("Nordlicht3 Invitro"));
//
// Data made by hand or before the file existed has none, and the demo keeps its own title.
// Does not: read or write files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* DemoTitleFile = "title.txt";
constexpr const char* DefaultDemoTitle = "Kivera6 Invitro";
constexpr size_t MaxDemoTitleBytes = 100;
// The largest file worth reading: a title, a byte-order mark and a line end.
constexpr size_t MaxDemoTitleFileBytes = MaxDemoTitleBytes + 5;

// Why text cannot stand on one line of a title or picture: not UTF-8, or a control
// character; empty when it can.
std::string TextProblem(const std::string& text);

// The file's bytes for a title: the text and a line end.
std::vector<uint8_t> DemoTitleBytes(const std::string& title);

// The title in a file's bytes: one line of 1 to MaxDemoTitleBytes bytes of text (a UTF-8
// byte-order mark and a final line end, LF or CR LF, are allowed). False, with title
// untouched and problem saying why, for anything else.
bool ParseDemoTitle(const std::vector<uint8_t>& bytes, std::string& title, std::string& problem);
