// When an occurrence has run, by the record's mark: midnight events, offsets,
// day bits, late firings and clocks that were wrong.
#include <string>
#include <vector>

#include "events_fixture.h"

namespace {

const uint8_t ALL = EVENT_EVERY_DAY;

uint16_t june(int day) { return event_packed_date(2025, 6, day); }

struct RunCase {
    const char* name;
    std::vector<EventRecord> records;  // the last one is the event
    uint32_t now;
    uint32_t due;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Thursday 19 June 2025 and its neighbours.
std::vector<RunCase> run_cases() {
    return {
        {"midnight_fired_at_00_restart_at_once", {event_exit(ALL, ' ', 24, 0, 40, june(19))}, at(2025, 6, 19, 0, 0, 5),
         at(2025, 6, 20, 0, 0)},
        {"midnight_fired_at_00_restart_later_that_day", {event_exit(ALL, ' ', 24, 0, 40, june(19))},
         at(2025, 6, 19, 18, 0), at(2025, 6, 20, 0, 0)},
        {"midnight_never_fired", {event_exit(ALL, ' ', 24, 0, 40, 0)}, at(2025, 6, 19, 18, 0), at(2025, 6, 20, 0, 0)},
        {"ran_today_goes_to_tomorrow", {event_exit(ALL, ' ', 14, 0, 40, june(19))}, at(2025, 6, 19, 15, 0),
         at(2025, 6, 20, 14, 0)},
        {"ran_yesterday_is_due_at_once", {event_exit(ALL, ' ', 14, 0, 40, june(18))}, at(2025, 6, 19, 15, 0),
         at(2025, 6, 19, 14, 0)},
        {"late_firing_after_midnight_is_not_repeated", {event_exit(ALL, ' ', 23, 59, 40, june(19))},
         at(2025, 6, 19, 0, 1), at(2025, 6, 20, 23, 59)},
        {"offset_makes_midnight", {event_offset(1, 0), event_exit(ALL, '+', 23, 0, 40, june(19))},
         at(2025, 6, 19, 10, 0), at(2025, 6, 20, 0, 0)},
        {"negative_offset_makes_this_midnight", {event_offset(1, 0), event_exit(ALL, '-', 1, 0, 40, june(19))},
         at(2025, 6, 19, 8, 0), at(2025, 6, 20, 0, 0)},
        {"clock_set_back_after_firing", {event_exit(ALL, ' ', 0, 10, 40, june(20))}, at(2025, 6, 19, 23, 50),
         at(2025, 6, 21, 0, 10)},
        {"mark_two_days_ahead_is_ignored", {event_exit(ALL, ' ', 14, 0, 40, june(21))}, at(2025, 6, 19, 15, 0),
         at(2025, 6, 19, 14, 0)},
        {"mark_years_ahead_is_ignored", {event_exit(ALL, ' ', 14, 0, 40, event_packed_date(2031, 1, 1))},
         at(2025, 6, 19, 15, 0), at(2025, 6, 19, 14, 0)},
        // Day bits apply to the day the occurrence falls on: Friday 20th 00:00.
        {"midnight_on_an_allowed_day", {event_exit(EVENT_FRI, ' ', 24, 0, 40, 0)}, at(2025, 6, 19, 10, 0),
         at(2025, 6, 20, 0, 0)},
        {"midnight_ran_then_next_allowed_day", {event_exit(EVENT_FRI, ' ', 24, 0, 40, june(20))},
         at(2025, 6, 20, 0, 0, 5), at(2025, 6, 27, 0, 0)},
        {"midnight_on_a_day_not_allowed", {event_exit(EVENT_THU, ' ', 24, 0, 40, 0)}, at(2025, 6, 19, 10, 0),
         at(2025, 6, 26, 0, 0)},
        {"ran_today_next_allowed_day", {event_exit(EVENT_THU | EVENT_SAT, ' ', 14, 0, 40, june(19))},
         at(2025, 6, 19, 15, 0), at(2025, 6, 21, 14, 0)},
    };
}

class OccurrenceRun : public EventsTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(OccurrenceRun, NextDue) {
    const RunCase& c = GetParam();
    write_events("EVENT2.FD", c.records);
    fake::host.now = c.now;
    ASSERT_EQ(-1, load());
    EXPECT_EQ(static_cast<int>(c.records.size()) - 1, pending_exit.event);
    EXPECT_EQ(c.due, pending_exit.due) << "due " << pending_exit.due - c.due << " s off";
}

INSTANTIATE_TEST_SUITE_P(Marks, OccurrenceRun, ::testing::ValuesIn(run_cases()),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

}  // namespace
