/*
 * Finds the seconds until the next local clock time by asking mktime for that time today, tomorrow
 * and so on, and formats the current local time for logs; WallSecondsNow and LocalTimeOf come from
 * each system's own file.
 */
#include "platform/WallClock.h"

#include <ctime>

double SecondsUntilLocalTime(int hour, int minute, int second) {
  const double nowSeconds = WallSecondsNow();
  const time_t whole = time_t(nowSeconds);
  tm local{};
  LocalTimeOf(whole, local);
  // mktime settles the day and the daylight-saving offset of the target itself.
  for (int dayAhead = 0;; ++dayAhead) {
    tm target = local;
    target.tm_mday += dayAhead;
    target.tm_hour = hour;
    target.tm_min = minute;
    target.tm_sec = second;
    target.tm_isdst = -1;
    const time_t at = mktime(&target);
    // At 23:00 asking for 22:00, day 0 is already past, so day 1 gives about 82800 seconds.
    if (at != time_t(-1) && double(at) > nowSeconds) return double(at) - nowSeconds;
    // If no day up to 3 ahead is in the future, 0 is returned.
    if (dayAhead > 2) return 0;
  }
}

std::string LocalTimeStamp() {
  tm local{};
  LocalTimeOf(time(nullptr), local);
  char text[32];
  // The 19 characters and their terminator fit in 32.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}
