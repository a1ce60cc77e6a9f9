/*
 * Takes a single reading of the host clock and splits it into local calendar fields and
 * hundredths, so that the fields all describe one moment.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace kr::platform {

LocalTime SystemClock::Now() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  // Rounding down leaves a remainder of 0 to 999 ms: 12.349 s gives second 12 and hundredths 34.
  const auto whole = floor<seconds>(now);
  const std::time_t seconds_since_epoch = system_clock::to_time_t(whole);
  std::tm fields{};
  localtime_r(&seconds_since_epoch, &fields);
  LocalTime t;
  t.year = fields.tm_year + 1900;
  t.month = fields.tm_mon + 1;
  t.day = fields.tm_mday;
  t.hour = fields.tm_hour;
  t.minute = fields.tm_min;
  t.second = fields.tm_sec;
  t.hundredths = static_cast<int>(duration_cast<milliseconds>(now - whole).count() / 10);
  return t;
}

Clock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

}  // namespace kr::platform
