// A time zone (TZ, as the C library reads it) for as long as the guard
// lives, the one before put back afterwards.
#pragma once
#include <time.h>

#include "support/scratch_dir.h"

namespace scratch {

class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        tz_.set(zone);
        tzset();
    }
    ~TimeZone() {
        tz_.restore();
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    Env tz_{"TZ"};
};

}  // namespace scratch
