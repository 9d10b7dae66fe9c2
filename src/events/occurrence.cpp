#include "events/occurrence.h"

#include "events/events.h"
#include "platform/dos_time.h"

namespace {

constexpr uint32_t DAY = 86400;
constexpr uint8_t DAYS_EVERY = 0x80;  // every day; the weekday bits are not looked at
constexpr uint8_t DAYS_WEEK = 0x7F;   // bit 0 Monday .. bit 6 Sunday

uint16_t packed_date(uint32_t t) {
    uint16_t date;
    dos_time_to_packed(t, &date, nullptr);
    return date;
}

// Packed dates grow with the date they name, so they compare as numbers.
bool has_run(uint16_t date_of_t, uint16_t mark, uint16_t tomorrow) {
    return mark != 0 && date_of_t <= mark && mark <= tomorrow;
}

}  // namespace

void day_frame(uint32_t now, DayFrame* frame) {
    frame->midnight = now - now % DAY;
    DosTm tm;
    dos_time_split(frame->midnight, &tm);
    frame->weekday = tm.wday == 0 ? 6 : tm.wday - 1;
    for (uint32_t i = 0; i < 3; ++i) frame->date[i] = packed_date(frame->midnight + i * DAY);
}

bool occurrence_has_run(uint32_t t, uint16_t mark, uint32_t now) {
    return has_run(packed_date(t), mark, packed_date(now - now % DAY + DAY));
}

bool occurrence_next(const uint8_t* r, int32_t offset, const DayFrame* frame, uint32_t* due) {
    const uint8_t days = r[EV_DAYS];
    // An event that names no day at all is never allowed; the weekday search
    // below would not end for it.
    if (!(days & DAYS_EVERY) && !(days & DAYS_WEEK)) return false;

    // Into the current day: from midnight up to and including the next.
    // Counted from midnight in signed 64 bits, as stepping a 32-bit time by
    // days would wrap, and never end, on the first day of the time scale.
    int64_t d = (r[EV_HOUR] * 60 + r[EV_MINUTE]) * 60;
    if (r[EV_SIGN] == '+')
        d += offset;
    else if (r[EV_SIGN] == '-')
        d -= offset;
    if (d > DAY) d -= (d - 1) / DAY * DAY;
    else if (d < 0) d += (-d + DAY - 1) / DAY * DAY;

    // Days after today's midnight: 24:00 is the coming midnight, tomorrow.
    uint32_t day = d == DAY ? 1 : 0;
    const uint32_t time_of_day = static_cast<uint32_t>(d) - day * DAY;
    // The mark is at most tomorrow when it counts, so this moves two days at most.
    const uint16_t mark = static_cast<uint16_t>(r[EV_LAST_RUN] | r[EV_LAST_RUN + 1] << 8);
    while (day < 3 && has_run(frame->date[day], mark, frame->date[1])) ++day;
    if (!(days & DAYS_EVERY))
        while (!(days & (1u << ((frame->weekday + day) % 7)))) ++day;
    *due = frame->midnight + day * DAY + time_of_day;
    return true;
}
