// When an occurrence has run, by the record's mark: midnight events, offsets,
// day bits, late firings and clocks that were wrong.
#include <random>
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
        {"midnight_fired_at_00_restart_at_once",
         {event_exit(ALL, ' ', 24, 0, 40, june(19))},
         at(2025, 6, 19, 0, 0, 5),
         at(2025, 6, 20, 0, 0)},
        {"midnight_fired_at_00_restart_later_that_day",
         {event_exit(ALL, ' ', 24, 0, 40, june(19))},
         at(2025, 6, 19, 18, 0),
         at(2025, 6, 20, 0, 0)},
        // Started late, the midnight that began today is caught up as a
        // missed 00:00 event is: at once, unless it has run.
        {"midnight_never_fired_is_due_at_once",
         {event_exit(ALL, ' ', 24, 0, 40, 0)},
         at(2025, 6, 19, 18, 0),
         at(2025, 6, 19, 0, 0)},
        {"midnight_missed_by_a_late_start",
         {event_exit(ALL, ' ', 24, 0, 40, june(18))},
         at(2025, 6, 19, 0, 5),
         at(2025, 6, 19, 0, 0)},
        {"midnight_missed_started_at_00_00_00",
         {event_exit(ALL, ' ', 24, 0, 40, june(18))},
         at(2025, 6, 19, 0, 0),
         at(2025, 6, 19, 0, 0)},
        {"midnight_by_an_offset_missed",
         {event_offset(1, 0), event_exit(ALL, '+', 23, 0, 40, june(18))},
         at(2025, 6, 19, 0, 5),
         at(2025, 6, 19, 0, 0)},
        // A 00:00 event in an earlier record wins the tie at each midnight;
        // the 24:00 one is then caught up, not shadowed for ever.
        {"midnight_after_a_00_00_event_that_ran",
         {event_exit(ALL, ' ', 0, 0, 41, june(19)), event_exit(ALL, ' ', 24, 0, 40, june(18))},
         at(2025, 6, 19, 0, 0, 1),
         at(2025, 6, 19, 0, 0)},
        {"ran_today_goes_to_tomorrow",
         {event_exit(ALL, ' ', 14, 0, 40, june(19))},
         at(2025, 6, 19, 15, 0),
         at(2025, 6, 20, 14, 0)},
        {"ran_yesterday_is_due_at_once",
         {event_exit(ALL, ' ', 14, 0, 40, june(18))},
         at(2025, 6, 19, 15, 0),
         at(2025, 6, 19, 14, 0)},
        {"late_firing_after_midnight_is_not_repeated",
         {event_exit(ALL, ' ', 23, 59, 40, june(19))},
         at(2025, 6, 19, 0, 1),
         at(2025, 6, 20, 23, 59)},
        {"offset_makes_midnight",
         {event_offset(1, 0), event_exit(ALL, '+', 23, 0, 40, june(19))},
         at(2025, 6, 19, 10, 0),
         at(2025, 6, 20, 0, 0)},
        {"negative_offset_makes_this_midnight",
         {event_offset(1, 0), event_exit(ALL, '-', 1, 0, 40, june(19))},
         at(2025, 6, 19, 8, 0),
         at(2025, 6, 20, 0, 0)},
        {"clock_set_back_after_firing",
         {event_exit(ALL, ' ', 0, 10, 40, june(20))},
         at(2025, 6, 19, 23, 50),
         at(2025, 6, 21, 0, 10)},
        {"mark_two_days_ahead_is_ignored",
         {event_exit(ALL, ' ', 14, 0, 40, june(21))},
         at(2025, 6, 19, 15, 0),
         at(2025, 6, 19, 14, 0)},
        {"mark_years_ahead_is_ignored",
         {event_exit(ALL, ' ', 14, 0, 40, event_packed_date(2031, 1, 1))},
         at(2025, 6, 19, 15, 0),
         at(2025, 6, 19, 14, 0)},
        // Day bits apply to the day the occurrence falls on: Friday 20th 00:00.
        {"midnight_on_an_allowed_day",
         {event_exit(EVENT_FRI, ' ', 24, 0, 40, 0)},
         at(2025, 6, 19, 10, 0),
         at(2025, 6, 20, 0, 0)},
        {"midnight_ran_then_next_allowed_day",
         {event_exit(EVENT_FRI, ' ', 24, 0, 40, june(20))},
         at(2025, 6, 20, 0, 0, 5),
         at(2025, 6, 27, 0, 0)},
        {"midnight_on_a_day_not_allowed",
         {event_exit(EVENT_THU, ' ', 24, 0, 40, 0)},
         at(2025, 6, 20, 10, 0),
         at(2025, 6, 26, 0, 0)},
        {"midnight_missed_on_an_allowed_day",
         {event_exit(EVENT_THU, ' ', 24, 0, 40, 0)},
         at(2025, 6, 19, 10, 0),
         at(2025, 6, 19, 0, 0)},
        {"ran_today_next_allowed_day",
         {event_exit(EVENT_THU | EVENT_SAT, ' ', 14, 0, 40, june(19))},
         at(2025, 6, 19, 15, 0),
         at(2025, 6, 21, 14, 0)},
        // A mark of tomorrow (a clock that was a day ahead) counts: late on
        // Sunday, Monday's weekly event waits for the Monday after.
        {"mark_of_tomorrow_puts_a_weekly_event_a_week_on",
         {event_exit(EVENT_MON, ' ', 8, 0, 40, june(23))},
         at(2025, 6, 22, 23, 59, 59),
         at(2025, 6, 30, 8, 0)},
    };
}

class OccurrenceRun : public EventsTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(OccurrenceRun, NextDue) {
    const RunCase& c = GetParam();
    write_events("EVENT2.FD", c.records);
    fake::host.now = c.now;
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(static_cast<int>(c.records.size()) - 1, pending_exit.event);
    EXPECT_EQ(c.due, pending_exit.due) << "due " << pending_exit.due - c.due << " s off";
}

INSTANTIATE_TEST_SUITE_P(Marks, OccurrenceRun, ::testing::ValuesIn(run_cases()),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

// The search against the rule written out the slow way: the time split and
// the packed date of every candidate, on random event files and clocks.
constexpr int64_t DAY = 86400;

uint16_t packed(int64_t t) {
    uint16_t date;
    dos_time_to_packed(static_cast<uint32_t>(t), &date, nullptr);
    return date;
}

bool slow_next(const EventRecord& r, int32_t offset, uint32_t now, uint32_t* due) {
    if (r.days == 0) return false;  // names no day
    const int64_t midnight = now - now % DAY;
    int64_t t = midnight + (r.hour * 60 + r.minute) * 60;
    if (r.sign == '+') t += offset;
    if (r.sign == '-') t -= offset;
    while (t - DAY > midnight) t -= DAY;
    while (t < midnight) t += DAY;
    // The coming midnight has one before it, the midnight that began today:
    // an occurrence as well, caught up unless it has run.
    if (t == midnight + DAY) t = midnight;
    const uint16_t tomorrow = packed(midnight + DAY);
    while (r.last_run != 0 && packed(t) <= r.last_run && r.last_run <= tomorrow) t += DAY;
    if (!(r.days & EVENT_EVERY_DAY)) {
        for (;;) {
            DosTm tm;
            dos_time_split(static_cast<uint32_t>(t), &tm);
            if (r.days & (1u << (tm.wday == 0 ? 6 : tm.wday - 1))) break;
            t += DAY;
        }
    }
    *due = static_cast<uint32_t>(t);
    return true;
}

TEST_F(EventsTest, SearchAgreesWithTheRuleWrittenOut) {
    std::mt19937 random(20251219);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    for (int round = 0; round < 300; ++round) {
        // A quarter of the clocks in the last seconds of a day, a quarter in
        // the first minutes of one.
        // Every day of the year can come up, the ends of months and of the
        // year among them, where tomorrow's packed date jumps.
        static const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int month = 1 + static_cast<int>(pick(12));
        const int day = pick(4) == 0 ? month_days[month - 1]
                                     : 1 + static_cast<int>(pick(static_cast<uint32_t>(month_days[month - 1])));
        const uint32_t edge = pick(4);
        const uint32_t now = edge == 0 ? at(2025, month, day, 23, 59, 57 + static_cast<int>(pick(3)))
                             : edge == 1
                                 ? at(2025, month, day, 0, static_cast<int>(pick(10)), static_cast<int>(pick(60)))
                                 : at(2025, month, day, static_cast<int>(pick(24)), static_cast<int>(pick(60)),
                                      static_cast<int>(pick(60)));
        std::vector<EventRecord> records;
        for (uint32_t i = 0, n = 1 + pick(40); i < n; ++i) {
            const uint32_t kind = pick(10);
            if (kind == 0) {
                records.push_back(event_offset(static_cast<uint8_t>(pick(25)), static_cast<uint8_t>(pick(60))));
                continue;
            }
            if (kind == 1) {
                records.push_back(EventRecord{'Y', EVENT_EVERY_DAY, ' ', 1, 0, 3, 0, 0});
                continue;
            }
            const uint8_t days = static_cast<uint8_t>(pick(3) == 0 ? uint32_t{EVENT_EVERY_DAY} : pick(128));
            const uint8_t sign = "+- "[pick(3)];
            const uint32_t m = pick(5);
            const uint16_t mark = m == 0 ? 0
                                  : m == 1
                                      ? static_cast<uint16_t>(random())
                                      : packed(static_cast<int64_t>(now) + (static_cast<int64_t>(pick(7)) - 3) * DAY);
            // One in four exactly at midnight, as 24:00 or as 00:00.
            const uint32_t midnight = pick(8);
            const uint8_t hour = static_cast<uint8_t>(midnight == 0 ? 24 : midnight == 1 ? 0 : pick(25));
            const uint8_t minute = static_cast<uint8_t>(midnight < 2 ? 0 : pick(60));
            records.push_back(event_exit(days, sign, hour, minute, static_cast<uint8_t>(pick(256)), mark));
        }
        uint32_t want_due = NOTHING_DUE;
        int want_event = -1;
        int32_t offset = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const EventRecord& r = records[i];
            if (r.kind == '@') offset = (r.hour * 60 + r.minute) * 60;
            uint32_t t;
            if (r.kind == 'X' && slow_next(r, offset, now, &t) && t < want_due) {
                want_due = t;
                want_event = static_cast<int>(i);
            }
        }
        write_events("EVENT2.FD", records);
        fake::host.now = now;
        ASSERT_EQ(NO_EXIT, load());
        ASSERT_EQ(want_event, pending_exit.event) << "round " << round;
        ASSERT_EQ(want_due, pending_exit.due) << "round " << round;
    }
}

}  // namespace
