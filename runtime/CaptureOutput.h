// CaptureOutput: what a capture writes and what it may find where it writes — the names
// of its files, the checks of an output before anything is drawn, the settings a directory
// of frames records for the ranges that share it, and the test of a finished MP4.
// Does not: write frames or the soundtrack (VideoCapture does).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

constexpr int32_t CaptureSoundRate = 44100;  // the live demo's output rate

// The settings record beside the frames.
constexpr const char* SettingsFileName = "capture.txt";

// "000123.png": frame 123 of a capture.
std::string FrameFileName(int64_t frame);

// ".mp4" at the end, in any case: what tells an MP4 capture from a PNG directory.
bool EndsWithMp4(const std::string& name);

// "A:B" of --frames: decimal frame numbers, A <= B, at most twelve digits each. False when not.
bool ParseFrameRange(const char* text, int64_t& first, int64_t& last);

// Before anything is drawn: 0 when a capture to output (absolute) can begin, else the exit
// code after one stderr line (2: an existing directory that is not empty, or a name that is
// taken by something else; 1: the place cannot be written). range: a --frames part of a
// capture, which only goes to a directory and may share it with the other parts.
int CheckCaptureOutput(const std::string& output, bool range = false);

// The first entry of directory that is not a file of a capture of width x height (any size
// when width is 0): "" when there is none. Links never count as the capture's.
std::string ForeignEntry(const std::string& directory, int32_t width, int32_t height);
// The data directory (the current one) as one number; skip: a path left out (the output).
std::string DataFingerprint(const std::string& skip);
// "fps 30 there, 60 here; ...": what differs between two settings records; "" when alike.
std::string SettingsDifference(const std::string& there, const std::string& here);
// The topmost of path and its parents that does not exist yet (empty when path exists).
std::filesystem::path FirstMissing(const std::filesystem::path& path);
// Size and time of what is at path, telling one file from a later one; "" when nothing is.
std::string FileStamp(const std::string& path);
// directory/%06d.png as ffmpeg reads it ("%" in the directory doubled).
std::string FramePattern(const std::string& directory);
// An MP4 that ffmpeg finished: top-level boxes to the end of the file, the index among them.
bool Mp4Complete(const std::string& path);

// The settings record of a capture into directory (after the data has been loaded).
std::string CaptureSettingsText(int32_t fps, int64_t totalFrames, int64_t loopFrames,
                                const std::string& directory);
// True when directory records no settings or these; else false after saying which differ
// (or that the record cannot be read).
bool RecordedSettingsAgree(const std::string& directory, const std::string& here);
// Records here in directory unless a record is there already (made a moment ago by another
// capture into it): Made, Agrees (a range's, alike), Refused (said why), Failed (said why).
enum class TSettingsRecord { Made, Agrees, Refused, Failed };
TSettingsRecord RecordCaptureSettings(const std::string& directory, const std::string& here,
                                      bool range);
