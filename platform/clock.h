// The clock seam: the only way the system reads the host's date and time, so
// that tests can fix "today" and the time of day.
#ifndef KR_PLATFORM_CLOCK_H_
#define KR_PLATFORM_CLOCK_H_

#include <cstdint>

namespace kr::platform {

// A moment as the host's local calendar and wall clock give it.
struct LocalTime {
  int year = 1970;     // the full year: 1991, never 91
  int month = 1;       // 1-12
  int day = 1;         // 1-31
  int hour = 0;        // 0-23
  int minute = 0;      // 0-59
  int second = 0;      // 0-59 (60 in a leap second)
  int hundredths = 0;  // 0-99
};

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date and time.
  virtual LocalTime Now() const = 0;
};

// The host's clock in the local time zone (TZ).
class SystemClock : public Clock {
 public:
  LocalTime Now() const override;
};

// A clock that always tells the time it was given, for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(const LocalTime& now) : now_(now) {}
  LocalTime Now() const override { return now_; }
  void Set(const LocalTime& now) { now_ = now; }

 private:
  LocalTime now_;
};

// The one system clock of the process, for users given no clock of their own.
Clock& TheSystemClock();

}  // namespace kr::platform

#endif  // KR_PLATFORM_CLOCK_H_
