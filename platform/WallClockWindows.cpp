#include "platform/WallClock.h"

#include <windows.h>

#include <cstdio>
#include <ctime>

namespace {
// Seconds since 1970 with the sub-second part GetSystemTimePreciseAsFileTime gives.
double NowSeconds() {
  FILETIME file{};
  GetSystemTimePreciseAsFileTime(&file);
  const ULONGLONG ticks = (ULONGLONG(file.dwHighDateTime) << 32) | file.dwLowDateTime;
  constexpr ULONGLONG TicksFrom1601To1970 = 116444736000000000ULL;
  return double(ticks - TicksFrom1601To1970) / 1e7;
}
}  // namespace

double SecondsUntilLocalTime(int hour, int minute, int second) {
  const double nowSeconds = NowSeconds();
  const time_t whole = time_t(nowSeconds);
  tm local{};
  localtime_s(&local, &whole);
  for (int dayAhead = 0;; ++dayAhead) {
    tm target = local;
    target.tm_mday += dayAhead;
    target.tm_hour = hour;
    target.tm_min = minute;
    target.tm_sec = second;
    target.tm_isdst = -1;
    const time_t at = mktime(&target);
    if (at != time_t(-1) && double(at) > nowSeconds) return double(at) - nowSeconds;
    if (dayAhead > 2) return 0;
  }
}

std::string LocalTimeStamp() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_s(&local, &now);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}
