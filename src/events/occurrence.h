// When an exit event falls due next, by its record and the record's mark.
// Pure arithmetic on the program's time scale; no files.
#pragma once
#include <cstdint>

// The days around `now` that a search needs, worked out once per search:
// today's midnight, its weekday, and the packed dates of the days from today on.
struct DayFrame {
    uint32_t midnight;
    int weekday;  // of today, Monday 0 .. Sunday 6
    uint16_t date[3];  // packed dates of today, tomorrow and the day after
};

void day_frame(uint32_t now, DayFrame* frame);

// Whether the occurrence at `t` has run, by the record's mark `mark` (the
// packed date of its last firing; 0 is never): it has when the date of `t`
// is not after the mark and the mark is not later than tomorrow. A mark
// further ahead comes from a clock that was wrong for a while; it is ignored
// until the next firing replaces it, so that it can't silence an event.
bool occurrence_has_run(uint32_t t, uint16_t mark, uint32_t now);

// The next due time of the exit event in record `r`, under the time offset
// in effect (seconds): its time of day brought into the current day (from
// midnight up to and including the next), moved a day on while that
// occurrence has run, then on to a day its day bits allow. False for an
// event whose day bits name no day.
bool occurrence_next(const uint8_t* r, int32_t offset, const DayFrame* frame, uint32_t* due);
