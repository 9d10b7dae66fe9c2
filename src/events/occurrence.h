// When an exit event falls due next, by its record and the record's mark.
// Pure arithmetic on the program's time scale; no files.
#pragma once
#include <cstdint>

#include "events/event_record.h"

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

enum : uint32_t {
    OCCURRENCE_DAY = 86400,
    // The last midnight from which every occurrence, up to nine days on, is
    // still within the time scale: sums of times from it never wrap.
    OCCURRENCE_LAST_SAFE_MIDNIGHT = 0xFFFFFFFFu - 10 * OCCURRENCE_DAY,
};
enum : uint8_t {
    OCCURRENCE_EVERY_DAY = 0x80,  // every day; the weekday bits are not looked at
    OCCURRENCE_WEEK = 0x7F,       // bit 0 Monday .. bit 6 Sunday
};

// The mark counts for an occurrence on the date `date_of_t` (packed dates
// grow with the date they name, so they compare as numbers).
inline bool occurrence_mark_counts(uint16_t date_of_t, uint16_t mark, uint16_t tomorrow) {
    return mark != 0 && date_of_t <= mark && mark <= tomorrow;
}

// Whether an exit event's day bits name any day at all: one that names none
// is never allowed, and a search for its weekday would not end.
inline bool occurrence_names_a_day(const uint8_t* r) {
    return (event_days(r) & (OCCURRENCE_EVERY_DAY | OCCURRENCE_WEEK)) != 0;
}

// The exit event's time of day under the time offset in effect (seconds),
// brought into a day: from midnight, not including the next. 24:00 is the
// midnight that ends a day, and the one that began today is an occurrence
// too: started late (after midnight, or at 00:00:00), the program catches it
// up as it does a missed 00:00 event, and the mark says whether it has run.
// So 24:00 and 00:00 are one time of day.
inline uint32_t occurrence_time_of_day(const uint8_t* r, int32_t offset) {
    int32_t d = (event_hour(r) * 60 + event_minute(r)) * 60;
    if (event_sign(r) == '+')
        d += offset;
    else if (event_sign(r) == '-')
        d -= offset;
    // Most times lie within the day already: no division for them.
    if (static_cast<uint32_t>(d) >= OCCURRENCE_DAY) {
        d %= static_cast<int32_t>(OCCURRENCE_DAY);
        if (d < 0) d += OCCURRENCE_DAY;
    }
    return static_cast<uint32_t>(d);
}

// Days from today that the mark moves an occurrence on: 0 when it does not
// count, else one for each of today, tomorrow and the day after whose date is
// not after it. (The dates never decrease, so those days come first.)
inline uint32_t occurrence_days_run(const uint8_t* r, const DayFrame* frame) {
    const uint16_t mark = event_mark(r);
    // Every packed date is above 0, so a mark of 0 (never) falls below today
    // too; a mark from today to tomorrow is one range test.
    if (static_cast<uint16_t>(mark - frame->date[0]) > static_cast<uint16_t>(frame->date[1] - frame->date[0])) return 0;
    return 1 + static_cast<uint32_t>(frame->date[1] <= mark) + static_cast<uint32_t>(frame->date[2] <= mark);
}

// From `day` days after today on, the first day the day bits allow: the
// week's bits twice over, shifted to that weekday, and their lowest set bit.
inline uint32_t occurrence_allowed_day(const uint8_t* r, uint32_t day, const DayFrame* frame) {
    const uint8_t days = event_days(r);
    if (days & OCCURRENCE_EVERY_DAY) return day;
    const uint32_t week = days & OCCURRENCE_WEEK;
    uint32_t weekday = static_cast<uint32_t>(frame->weekday) + day;
    if (weekday >= 7) weekday -= 7;
    return day + static_cast<uint32_t>(__builtin_ctz((week | week << 7) >> weekday));
}

// The next due time of the exit event in record `r`, under the time offset
// in effect (seconds): its time of day in the current day, moved a day on
// while that occurrence has run, then on to a day its day bits allow. False
// for an event whose day bits name no day.
inline bool occurrence_next(const uint8_t* r, int32_t offset, const DayFrame* frame, uint32_t* due) {
    if (!occurrence_names_a_day(r)) return false;
    const uint32_t day = occurrence_allowed_day(r, occurrence_days_run(r, frame), frame);
    *due = frame->midnight + day * OCCURRENCE_DAY + occurrence_time_of_day(r, offset);
    return true;
}
