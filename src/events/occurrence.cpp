/*
 * Works out the calendar days around a time, and tests a single occurrence against its record's
 * mark.
 */
#include "events/occurrence.h"

#include "platform/common/dos_calendar.h"

namespace {

constexpr uint32_t DAY = OCCURRENCE_DAY;

uint16_t packed_date(uint32_t t) {
    uint16_t date;
    dos_time_to_packed(t, &date, nullptr);
    return date;
}

}  // namespace

void day_frame(uint32_t now, DayFrame* frame) {
    frame->midnight = now - now % DAY;
    DosTm tm;
    dos_time_split(frame->midnight, &tm);
    // Shifts a week starting on Sunday 0 to one starting on Monday: Sunday gives 6, Wednesday 3
    // gives 2.
    frame->weekday = tm.wday == 0 ? 6 : tm.wday - 1;
    for (uint32_t i = 0; i < 3; ++i) frame->date[i] = packed_date(frame->midnight + i * DAY);
}

bool occurrence_has_run(uint32_t t, uint16_t mark, uint32_t now) {
    return occurrence_mark_counts(packed_date(t), mark, packed_date(now - now % DAY + DAY));
}
