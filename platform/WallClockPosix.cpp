/*
 * Wall time from gettimeofday to the microsecond; localtime_r fills the caller's tm, not shared
 * storage.
 */
#include <sys/time.h>

#include <ctime>

#include "platform/WallClock.h"

double WallSecondsNow() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return double(now.tv_sec) + double(now.tv_usec) / 1e6;
}

void LocalTimeOf(time_t when, tm& local) { localtime_r(&when, &local); }
