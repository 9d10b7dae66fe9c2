// When an exit event falls due next, by its record and the record's mark.
// Pure arithmetic on the program's time scale; no files.
#pragma once
#include <cstdint>

#include "events/events.h"

// The days around `now` that a search needs, worked out once per search:
// today's midnight, its weekday, and the packed dates of the days from today on.
struct DayFrame {
    uint32_t midnight;
    int weekday;       // of today, Monday 0 .. Sunday 6
    uint16_t date[3];  // packed dates of today, tomorrow and the day after
};

void day_frame(uint32_t now, DayFrame* frame);

// Whether the occurrence at `t` has run, by the record's mark `mark` (the
// packed date of its last firing; 0 is never): it has when the date of `t`
// is not after the mark and the mark is not later than tomorrow. A mark
// further ahead comes from a clock that was wrong for a while; it is ignored
// until the next firing replaces it, so that it can't silence an event.
bool occurrence_has_run(uint32_t t, uint16_t mark, uint32_t now);

enum : uint32_t { OCCURRENCE_DAY = 86400 };
enum : uint8_t {
    OCCURRENCE_EVERY_DAY = 0x80,  // every day; the weekday bits are not looked at
    OCCURRENCE_WEEK = 0x7F,       // bit 0 Monday .. bit 6 Sunday
};

// The mark counts for an occurrence on the date `date_of_t` (packed dates
// grow with the date they name, so they compare as numbers).
inline bool occurrence_mark_counts(uint16_t date_of_t, uint16_t mark, uint16_t tomorrow) {
    return mark != 0 && date_of_t <= mark && mark <= tomorrow;
}

// The next due time of the exit event in record `r`, under the time offset
// in effect (seconds): its time of day brought into the current day (from
// midnight on; 24:00 is that midnight), moved a day on while that
// occurrence has run, then on to a day its day bits allow. False for an
// event whose day bits name no day.
inline bool occurrence_next(const uint8_t* r, int32_t offset, const DayFrame* frame, uint32_t* due) {
    const uint8_t days = r[EV_DAYS];
    // An event that names no day at all is never allowed; the weekday search
    // below would not end for it.
    if (!(days & OCCURRENCE_EVERY_DAY) && !(days & OCCURRENCE_WEEK)) return false;

    // Into the current day: from midnight up to and including the next.
    // Counted from midnight in signed 64 bits, as stepping a 32-bit time by
    // days would wrap, and never end, on the first day of the time scale.
    int64_t d = (r[EV_HOUR] * 60 + r[EV_MINUTE]) * 60;
    if (r[EV_SIGN] == '+')
        d += offset;
    else if (r[EV_SIGN] == '-')
        d -= offset;
    if (d > OCCURRENCE_DAY)
        d -= (d - 1) / OCCURRENCE_DAY * OCCURRENCE_DAY;
    else if (d < 0)
        d += (-d + OCCURRENCE_DAY - 1) / OCCURRENCE_DAY * OCCURRENCE_DAY;

    // 24:00 is the midnight that ends a day, and the one that began today is
    // an occurrence too: started late (after midnight, or at 00:00:00), the
    // program catches it up as it does a missed 00:00 event, and the mark
    // says whether it has run. So 24:00 and 00:00 are one time of day.
    if (d == OCCURRENCE_DAY) d = 0;
    uint32_t day = 0;  // days after today's midnight
    const uint32_t time_of_day = static_cast<uint32_t>(d);
    // The mark is at most tomorrow when it counts, so this moves two days at most.
    const uint16_t mark = static_cast<uint16_t>(r[EV_LAST_RUN] | r[EV_LAST_RUN + 1] << 8);
    while (day < 3 && occurrence_mark_counts(frame->date[day], mark, frame->date[1])) ++day;
    if (!(days & OCCURRENCE_EVERY_DAY)) {
        // The first allowed weekday from that day on: the week's bits twice
        // over, shifted to that weekday, and their lowest set bit.
        const uint32_t week = days & OCCURRENCE_WEEK;
        uint32_t weekday = static_cast<uint32_t>(frame->weekday) + day;
        if (weekday >= 7) weekday -= 7;
        day += static_cast<uint32_t>(__builtin_ctz((week | week << 7) >> weekday));
    }
    *due = frame->midnight + day * OCCURRENCE_DAY + time_of_day;
    return true;
}
