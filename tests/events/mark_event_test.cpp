// The mark at firing: an occurrence that another task sharing the file has
// run already is not run again, and the mark lands on the record holding the
// event that fired even when the file was edited meanwhile.
#include <string>
#include <vector>

#include "main/fire_fixture.h"

namespace {

const uint8_t ALL = EVENT_EVERY_DAY;
const uint16_t WED_18 = event_packed_date(2025, 6, 18);
const uint16_t THU_19 = event_packed_date(2025, 6, 19);

TEST_F(FireTest, AnOccurrenceMarkedByAnotherTaskIsNotRunAgain) {
    start({event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, WED_18, 0x11)}, at(2025, 6, 19, 10, 0));
    ASSERT_EQ(1, pending_exit.event);
    // The other task fires it first and marks it.
    write_events("EVENT2.FD", {event_exit(ALL, ' ', 20, 0, 1), event_exit(ALL, ' ', 14, 30, 40, THU_19, 0x11)});
    const std::string marked = read_file("EVENT2.FD");

    EXPECT_EQ(NO_EXIT, fire(at(2025, 6, 19, 14, 30, 1)));
    EXPECT_FALSE(fake::host.breaks_held);
    // The schedule comes anew from the file: today's 20:00 event is next.
    EXPECT_EQ("Next event: 0, errorlevel   1, at 250619 20:00\r\r\n\r14:30:01  ", fake::host.all_bytes);
    EXPECT_EQ(at(2025, 6, 19, 20, 0), pending_exit.due);
    EXPECT_EQ(marked, read_file("EVENT2.FD"));
}

TEST_F(FireTest, ALateFiringByAnotherTaskCountsForTheOccurrence) {
    // Due 23:59 on the 19th; the other task took it at 00:00:05 on the 20th,
    // which also stands for the 20th's occurrence, as a late firing always has.
    start({event_exit(ALL, ' ', 23, 59, 40, WED_18)}, at(2025, 6, 19, 23, 0));
    write_events("EVENT2.FD", {event_exit(ALL, ' ', 23, 59, 40, event_packed_date(2025, 6, 20))});
    EXPECT_EQ(NO_EXIT, fire(at(2025, 6, 20, 0, 0, 7)));
    EXPECT_EQ(at(2025, 6, 21, 23, 59), pending_exit.due);
}

TEST_F(FireTest, YesterdaysMarkDoesNotStopTodaysRun) {
    start({event_exit(ALL, ' ', 14, 30, 40, WED_18)}, at(2025, 6, 19, 10, 0));
    EXPECT_EQ(40, fire(at(2025, 6, 19, 14, 30)));
}

// The file rewritten by an editor while the program waited: records moved
// or inserted. The record that gets the mark is the one holding the event
// that fired; an event edited in place (its time or days changed, its
// errorlevel kept) is marked where it stands, so that the edited event does
// not run again at the next start.
struct EditCase {
    const char* name;
    std::vector<EventRecord> edited;
    int marked;  // the record that gets the mark; -1 none
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditedFileTest : public FireTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditedFileTest, MarksTheRecordHoldingTheEvent) {
    // Record 1, 14:30 with errorlevel 40, is scheduled; record 0 has the same errorlevel.
    start({event_exit(ALL, ' ', 20, 0, 40, 0, 0x10), event_exit(ALL, ' ', 14, 30, 40, 0, 0x20),
           event_exit(ALL, ' ', 21, 0, 2, 0, 0x30)},
          at(2025, 6, 19, 10, 0));
    ASSERT_EQ(1, pending_exit.event);
    write_events("EVENT2.FD", GetParam().edited);
    const std::string before = read_file("EVENT2.FD");

    const int marked = GetParam().marked;
    EXPECT_EQ(40, fire(at(2025, 6, 19, 14, 30)));
    if (marked >= 0) {
        EXPECT_EQ("Event " + std::to_string(marked) + ", exiting with errorlevel 40\r\r\n", fake::host.all_bytes);
        EXPECT_EQ(with_date(before, marked, THU_19), read_file("EVENT2.FD"));
    } else {
        // Gone: nothing is written, and the event runs under its old number.
        EXPECT_EQ("Event 1, exiting with errorlevel 40\r\r\n", fake::host.all_bytes);
        EXPECT_EQ(before, read_file("EVENT2.FD"));
    }
}

const EventRecord EVENT = event_exit(ALL, ' ', 14, 30, 40, 0, 0x20);
const EventRecord SAME_LEVEL = event_exit(ALL, ' ', 20, 0, 40, 0, 0x10);
const EventRecord OTHER = event_exit(ALL, ' ', 21, 0, 2, 0, 0x30);

INSTANTIATE_TEST_SUITE_P(
    Cases, EditedFileTest,
    ::testing::ValuesIn(std::vector<EditCase>{
        {"unchanged", {SAME_LEVEL, EVENT, OTHER}, 1},
        {"swapped_with_a_record_of_the_same_errorlevel", {EVENT, SAME_LEVEL, OTHER}, 0},
        {"records_inserted_in_front", {OTHER, OTHER, SAME_LEVEL, EVENT}, 3},
        {"nearest_of_two_copies", {EVENT, OTHER, OTHER, OTHER, EVENT}, 0},
        {"nearest_after_its_place", {OTHER, OTHER, EVENT, OTHER, OTHER, OTHER, EVENT}, 2},
        {"gone", {SAME_LEVEL, OTHER}, -1},
        {"time_changed", {SAME_LEVEL, event_exit(ALL, ' ', 14, 45, 40, 0, 0x20)}, 1},
        {"days_changed", {SAME_LEVEL, event_exit(EVENT_THU, ' ', 14, 30, 40, 0, 0x20)}, 1},
        {"changed_in_place_to_another_errorlevel", {SAME_LEVEL, event_exit(ALL, ' ', 14, 45, 41, 0, 0x20)}, -1},
        // An offset only moves an event with a sign.
        {"offset_inserted_before_an_unsigned_event", {event_offset(2, 0), SAME_LEVEL, EVENT}, 2},
    }),
    [](const ::testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// A signed event under another offset is another event, found nowhere else
// in the file: marked at its own number, where it was edited.
TEST_F(FireTest, ASignedEventUnderAnotherOffsetIsMarkedWhereItStands) {
    start({event_offset(1, 0), event_exit(ALL, '+', 13, 30, 40)}, at(2025, 6, 19, 10, 0));
    ASSERT_EQ(at(2025, 6, 19, 14, 30), pending_exit.due);
    write_events("EVENT2.FD", {event_offset(2, 0), event_exit(ALL, '+', 13, 30, 40)});
    const std::string before = read_file("EVENT2.FD");
    EXPECT_EQ(40, fire(at(2025, 6, 19, 14, 30)));
    EXPECT_EQ(with_date(before, 1, THU_19), read_file("EVENT2.FD"));
}

}  // namespace
