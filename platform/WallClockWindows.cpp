/*
 * Wall time from the precise system clock, and local time through localtime_s.
 */
#include <windows.h>

#include <ctime>

#include "platform/WallClock.h"

double WallSecondsNow() {
  // Seconds since 1970 with the sub-second part GetSystemTimePreciseAsFileTime gives.
  FILETIME file{};
  GetSystemTimePreciseAsFileTime(&file);
  const ULONGLONG ticks = (ULONGLONG(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  // FILETIME counts 100-nanosecond ticks since 1601, so the 1970 offset is subtracted and the rest
  // divided by 1e7.
  constexpr ULONGLONG TicksFrom1601To1970 = 116444736000000000ULL;
  return double(ticks - TicksFrom1601To1970) / 1e7;
}

// localtime_s takes the output first, the reverse of localtime_r.
void LocalTimeOf(time_t when, tm& local) { localtime_s(&local, &when); }
