// WallClock: the local time of day, for runs that start at a set minute and for log lines.
//
// WallClock.cpp holds the reckoning; WallClockPosix.cpp and WallClockWindows.cpp the two
// systems' calls. The demo's own time never comes from here (see time/).
// Does not: sleep or wait.
#pragma once

#include <ctime>
#include <string>

// Seconds from now until the next local time HH:MM:SS (today when it is still ahead, else
// tomorrow; daylight-saving changes included). 0 < result <= 86400 + 3600.
double SecondsUntilLocalTime(int hour, int minute, int second);

// "YYYY-MM-DD HH:MM:SS", local time, for the start of a log line.
std::string LocalTimeStamp();

// The system's part, for WallClock.cpp: seconds since 1970 (with a fraction), and a time as
// the local calendar has it.
double WallSecondsNow();
void LocalTimeOf(time_t when, tm& local);
