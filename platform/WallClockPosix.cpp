#include "platform/WallClock.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

double SecondsUntilLocalTime(int hour, int minute, int second) {
  timeval now{};
  gettimeofday(&now, nullptr);
  const double nowSeconds = double(now.tv_sec) + double(now.tv_usec) / 1e6;
  const time_t whole = now.tv_sec;
  tm local{};
  localtime_r(&whole, &local);
  // mktime settles the day and the daylight-saving offset of the target itself.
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
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}
