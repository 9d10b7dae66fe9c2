#include "events/next_choice.h"

#include <cstring>

#include "console/exit_codes.h"
#include "events/record_walk.h"
#include "platform/common/dos_calendar.h"
#include "platform/dos_file.h"

void next_choice_start(NextChoice* choice) {
    choice->due = NOTHING_DUE;
    choice->event = -1;
    choice->errorlevel = ERRORLEVEL_NOTHING_SCHEDULED;
    choice->key = EventKey{};
}

namespace {

// The marks that the simulated firings wrote, by record number.
struct Mark {
    int32_t event;
    uint16_t date;
};

struct Pass {
    NextChoice choice;
    DayFrame frame;
    const Mark* marks;
    int mark_count;
};

// The place of `event` in the marks, kept in record order: where it is, or
// where it would go.
int mark_place(const Mark* marks, int count, int32_t event) {
    int low = 0, high = count;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (marks[mid].event < event)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

void offer_marked(const uint8_t* r, int32_t number, int32_t offset, void* context) {
    Pass* p = static_cast<Pass*>(context);
    const int i = p->mark_count ? mark_place(p->marks, p->mark_count, number) : 0;
    if (i == p->mark_count || p->marks[i].event != number) {
        next_choice_offer(&p->choice, r, number, offset, &p->frame);
        return;
    }
    uint8_t copy[FD_EVENT_SIZE];
    std::memcpy(copy, r, sizeof copy);
    event_set_mark(copy, p->marks[i].date);
    next_choice_offer(&p->choice, copy, number, offset, &p->frame);
}

}  // namespace

int event_schedule(int handle, uint32_t now, uint32_t until, ScheduledRun* out, int capacity, bool* more) {
    if (capacity > SCHEDULE_MAX) capacity = SCHEDULE_MAX;
    // A record fires at most once a day, so the marks are few; each step
    // adds a run or ends the search, so it ends.
    Mark marks[SCHEDULE_MAX];
    int mark_count = 0;
    int n = 0;
    if (more) *more = false;
    for (uint32_t t = now;;) {
        // Nobody asks whether more would follow: no pass to find out.
        if (n == capacity && !more) break;
        if (dos_seek(handle, 0, DOS_SEEK_SET) != 0) break;
        Pass pass;
        next_choice_start(&pass.choice);
        day_frame(t, &pass.frame);
        pass.marks = marks;
        pass.mark_count = mark_count;
        if (!walk_records(handle, offer_marked, &pass)) break;  // a read error: no more is known
        const NextChoice& c = pass.choice;
        if (c.event < 0) break;
        // The first pass at or after the due time fires it; one already
        // due fires at the start.
        const uint32_t fired = c.due > t ? c.due : t;
        if (fired >= until) break;
        if (n == capacity) {
            if (more) *more = true;
            break;
        }
        out[n++] = ScheduledRun{c.due, fired, c.event, c.errorlevel};
        uint16_t date;
        dos_time_to_packed(fired, &date, nullptr);
        const int i = mark_place(marks, mark_count, c.event);
        if (i == mark_count || marks[i].event != c.event) {
            std::memmove(marks + i + 1, marks + i, sizeof marks[0] * static_cast<size_t>(mark_count - i));
            ++mark_count;
        }
        marks[i] = Mark{c.event, date};
        t = fired;
    }
    return n;
}
