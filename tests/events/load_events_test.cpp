/*
 * Checks which exit event load() schedules from a file of event records, and which file it reads.
 * The table gives records, a clock and the expected choice; the parameterized test writes the
 * file, sets the clock, calls load() and compares pending_exit. Later tests cover numbering in a
 * large file, the step from the task's own file to EVENT.FD, sharing with other handles, and the
 * longest file name. They all work through shared state (fake::host, pending_exit, event_file, the
 * TASK variable), so files, clock and task number must be in place before load() runs.
 */
#include <string>
#include <vector>

#include "events_fixture.h"
#include "fdsys/task_number.h"
#include "platform/dos_file.h"

namespace {

// Thursday 19 June 2025 and its neighbours.
const uint16_t WED_18 = event_packed_date(2025, 6, 18);
// As a last_run mark this means "has run today" in the cases whose clock stands on the 19th, and
// pushes the event on to its next allowed day.
const uint16_t THU_19 = event_packed_date(2025, 6, 19);
const uint16_t SUN_22 = event_packed_date(2025, 6, 22);
// Expected due time when no record can be scheduled; the cases using it also expect event -1 and
// errorlevel 10.
const uint32_t NOTHING = NOTHING_DUE;

// One file, one clock and the schedule that must come out of them.
struct NextCase {
    const char* name;
    std::vector<EventRecord> records;
    uint32_t now;
    // Zero-based place in the file, counted over records of every kind and not just exit events;
    // -1 when nothing is scheduled.
    int event;
    int errorlevel;
    uint32_t due;
    // Raw bytes for write_events to add to the records; cases whose file holds whole records leave
    // it out.
    std::vector<uint8_t> tail = {};
};

// GoogleTest finds this by argument type and prints the case's name in failure messages; without
// it the parameter would appear as a dump of its bytes.
void PrintTo(const NextCase& c, std::ostream* os) { *os << c.name; }

// Apart from its kind this is a daily record for 01:00 that has never run. Were the kind ignored,
// it would be overdue at 10:00 and beat the 12:00 event the cases expect.
EventRecord other(uint8_t kind) { return EventRecord{kind, EVENT_EVERY_DAY, '+', 1, 0, 77, 0, 0}; }

// The first 21 bytes of an exit event at 01:00: taken as a record it would win.
std::vector<uint8_t> short_tail() {
    // Room for one whole record of 22 bytes; the copy below leaves out the last one.
    uint8_t r[22];
    event_record_bytes(event_exit(EVENT_EVERY_DAY, ' ', 1, 0, 99), r);
    return std::vector<uint8_t>(r, r + 21);
}

// Signed times are shifted by the latest offset record before them, then brought into one day.
// With 30:00 as offset, 02:00 with '-' gives -28:00, and two days added make 20:00. An unsigned
// 50:15 loses two days and becomes 02:15.
std::vector<NextCase> next_cases() {
    const uint8_t ALL = EVENT_EVERY_DAY;
    // A time already past is still due today unless last_run shows that it ran: at 15:00 a 14:30
    // event marked on the 18th stays at 14:30 on the 19th, while a mark of the 19th moves it to
    // the 20th. Day bits are tested on the date the event falls on, so 24:00 seen from Thursday
    // counts as Friday.
    return {
        {"later_today",
         {event_exit(ALL, ' ', 14, 30, 50, WED_18)},
         at(2025, 6, 19, 10, 0),
         0,
         50,
         at(2025, 6, 19, 14, 30)},
        {"missed_today_is_due_at_once",
         {event_exit(ALL, ' ', 14, 30, 50, WED_18)},
         at(2025, 6, 19, 15, 0),
         0,
         50,
         at(2025, 6, 19, 14, 30)},
        {"fired_today_goes_to_tomorrow",
         {event_exit(ALL, ' ', 14, 30, 50, THU_19)},
         at(2025, 6, 19, 15, 0),
         0,
         50,
         at(2025, 6, 20, 14, 30)},
        {"last_run_zero_never_today",
         {event_exit(ALL, ' ', 14, 30, 50, 0)},
         at(2025, 6, 19, 15, 0),
         0,
         50,
         at(2025, 6, 19, 14, 30)},
        {"monday_only_from_saturday",
         {event_exit(EVENT_MON, ' ', 14, 30, 51)},
         at(2025, 6, 21, 10, 0),
         0,
         51,
         at(2025, 6, 23, 14, 30)},
        {"thursday_only_fired_today",
         {event_exit(EVENT_THU, ' ', 14, 30, 52, THU_19)},
         at(2025, 6, 19, 15, 0),
         0,
         52,
         at(2025, 6, 26, 14, 30)},
        {"sunday_only_from_thursday",
         {event_exit(EVENT_SUN, ' ', 14, 30, 53)},
         at(2025, 6, 19, 10, 0),
         0,
         53,
         at(2025, 6, 22, 14, 30)},
        {"sunday_only_fired_sunday",
         {event_exit(EVENT_SUN, ' ', 14, 30, 53, SUN_22)},
         at(2025, 6, 22, 15, 0),
         0,
         53,
         at(2025, 6, 29, 14, 30)},
        {"friday_monday_over_the_weekend",
         {event_exit(EVENT_FRI | EVENT_MON, ' ', 9, 0, 54)},
         at(2025, 6, 21, 10, 0),
         0,
         54,
         at(2025, 6, 23, 9, 0)},
        {"weekday_of_the_event_time_not_of_now",
         {event_exit(EVENT_FRI, ' ', 24, 0, 55, THU_19)},
         at(2025, 6, 19, 10, 0),
         0,
         55,
         at(2025, 6, 20, 0, 0)},
        {"offset_minus",
         {event_offset(1, 30), event_exit(ALL, '-', 2, 0, 60)},
         at(2025, 6, 19, 0, 10),
         1,
         60,
         at(2025, 6, 19, 0, 30)},
        {"offset_plus",
         {event_offset(1, 30), event_exit(ALL, '+', 2, 0, 60)},
         at(2025, 6, 19, 0, 10),
         1,
         60,
         at(2025, 6, 19, 3, 30)},
        {"offset_blank_sign",
         {event_offset(1, 30), event_exit(ALL, ' ', 2, 0, 60)},
         at(2025, 6, 19, 0, 10),
         1,
         60,
         at(2025, 6, 19, 2, 0)},
        {"offset_not_before_its_record",
         {event_exit(ALL, '-', 2, 0, 61), event_offset(1, 30)},
         at(2025, 6, 19, 0, 10),
         0,
         61,
         at(2025, 6, 19, 2, 0)},
        {"later_offset_replaces_earlier",
         {event_offset(1, 0), event_exit(ALL, '+', 10, 0, 62), event_offset(3, 0), event_exit(ALL, '+', 6, 0, 63)},
         at(2025, 6, 19, 0, 10),
         3,
         63,
         at(2025, 6, 19, 9, 0)},
        {"minus_offset_over_a_day",
         {event_offset(30, 0), event_exit(ALL, '-', 2, 0, 64)},
         at(2025, 6, 19, 0, 10),
         1,
         64,
         at(2025, 6, 19, 20, 0)},
        {"half_past_23_plus_an_hour",
         {event_offset(1, 0), event_exit(ALL, '+', 23, 30, 65)},
         at(2025, 6, 19, 10, 0),
         1,
         65,
         at(2025, 6, 19, 0, 30)},
        {"half_past_23_plus_an_hour_fired",
         {event_offset(1, 0), event_exit(ALL, '+', 23, 30, 65, THU_19)},
         at(2025, 6, 19, 10, 0),
         1,
         65,
         at(2025, 6, 20, 0, 30)},
        {"hour_24_is_the_coming_midnight",
         {event_exit(ALL, ' ', 24, 0, 66, THU_19)},
         at(2025, 6, 19, 10, 0),
         0,
         66,
         at(2025, 6, 20, 0, 0)},
        {"hours_past_a_day_come_back",
         {event_exit(ALL, ' ', 50, 15, 67)},
         at(2025, 6, 19, 10, 0),
         0,
         67,
         at(2025, 6, 19, 2, 15)},
        {"clock_on_the_first_day_of_the_scale",
         {event_offset(1, 0), event_exit(ALL, '-', 0, 30, 79)},
         at(1970, 1, 1, 1, 0),
         1,
         79,
         at(1970, 1, 1, 23, 30)},
        {"earliest_wins",
         {event_exit(ALL, ' ', 16, 0, 70), event_exit(ALL, ' ', 12, 0, 71)},
         at(2025, 6, 19, 10, 0),
         1,
         71,
         at(2025, 6, 19, 12, 0)},
        {"tie_keeps_the_earlier_record",
         {event_exit(ALL, ' ', 12, 0, 72), event_exit(ALL, ' ', 12, 0, 73)},
         at(2025, 6, 19, 10, 0),
         0,
         72,
         at(2025, 6, 19, 12, 0)},
        {"tie_reached_through_an_offset",
         {event_exit(ALL, ' ', 12, 0, 72), event_offset(1, 0), event_exit(ALL, '+', 11, 0, 73)},
         at(2025, 6, 19, 10, 0),
         0,
         72,
         at(2025, 6, 19, 12, 0)},
        {"every_record_counts_in_the_numbering",
         {other('Z'), event_offset(0, 0), event_exit(ALL, ' ', 12, 0, 74)},
         at(2025, 6, 19, 10, 0),
         2,
         74,
         at(2025, 6, 19, 12, 0)},
        {"other_kinds_are_skipped",
         {other('x'), other(0), event_exit(ALL, ' ', 12, 0, 75)},
         at(2025, 6, 19, 10, 0),
         2,
         75,
         at(2025, 6, 19, 12, 0)},
        {"no_day_bits_is_skipped",
         {event_exit(0, ' ', 1, 0, 99), event_exit(ALL, ' ', 12, 0, 76)},
         at(2025, 6, 19, 10, 0),
         1,
         76,
         at(2025, 6, 19, 12, 0)},
        {"no_day_bits_alone", {event_exit(0, ' ', 1, 0, 99)}, at(2025, 6, 19, 10, 0), -1, 10, NOTHING},
        {"every_day_bit_ignores_the_others",
         {event_exit(ALL | EVENT_MON, ' ', 12, 0, 77)},
         at(2025, 6, 19, 10, 0),
         0,
         77,
         at(2025, 6, 19, 12, 0)},
        {"empty_file", {}, at(2025, 6, 19, 10, 0), -1, 10, NOTHING},
        {"no_exit_events", {event_offset(1, 0), other('Z')}, at(2025, 6, 19, 10, 0), -1, 10, NOTHING},
        {"short_tail_is_no_record",
         {event_exit(ALL, ' ', 12, 0, 78)},
         at(2025, 6, 19, 10, 0),
         0,
         78,
         at(2025, 6, 19, 12, 0),
         short_tail()},
        {"short_tail_alone", {}, at(2025, 6, 19, 10, 0), -1, 10, NOTHING, short_tail()},
    };
}

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second
// ::testing::Test base beside the one EventsTest has.
class NextEventTest : public EventsTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextEventTest, ChoosesTheNextEvent) {
    const NextCase& c = GetParam();
    write_events("EVENT2.FD", c.records, 1, c.tail);
    fake::host.now = c.now;
    // An exit scheduled before (one that is no event's) gives way.
    ASSERT_TRUE(pending_exit_offer(1, 99));

    // Asserted, since pending_exit says nothing about the choice if the load itself ended in an
    // exit.
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(c.event, pending_exit.event);
    EXPECT_EQ(c.errorlevel, pending_exit.errorlevel);
    EXPECT_EQ(c.due, pending_exit.due);
    // Loading is silent, even when the file is empty or holds nothing to schedule.
    EXPECT_EQ("", fake::host.all_bytes);
}

// The case names become test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, NextEventTest, ::testing::ValuesIn(next_cases()),
                         [](const ::testing::TestParamInfo<NextCase>& i) { return std::string(i.param.name); });

// Many blocks of records: the numbering runs on across reads and past the
// reach of a 16-bit number.
TEST_F(EventsTest, NumbersRecordsAcrossBlocksAndBeyond32767) {
    // The filler events at 20:00 lose to both special records below, whichever of them is still
    // open today.
    std::vector<EventRecord> records(40000, event_exit(EVENT_EVERY_DAY, ' ', 20, 0, 1, 0, 0x30));
    // The winner sits in the last place: kept in a signed 16-bit number, 39999 would turn into
    // -25537.
    records[39999] = event_exit(EVENT_EVERY_DAY, ' ', 8, 0, 2);
    records[4321] = event_exit(EVENT_EVERY_DAY, ' ', 9, 0, 3);
    write_events("EVENT2.FD", records);
    fake::host.now = at(2025, 6, 19, 7, 0);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(39999, pending_exit.event);
    EXPECT_EQ(2, pending_exit.errorlevel);
    EXPECT_EQ(at(2025, 6, 19, 8, 0), pending_exit.due);

    fake::host.now = at(2025, 6, 19, 8, 30);  // 08:00 missed: still the earliest
    records[39999].last_run = THU_19;         // fired today: 09:00 comes next
    // The change was made in memory only; load() sees it once the file is written again.
    write_events("EVENT2.FD", records);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(4321, pending_exit.event);
    EXPECT_EQ(at(2025, 6, 19, 9, 0), pending_exit.due);
}

// --- The file and its name -------------------------------------------------

TEST_F(EventsTest, ReadsTheTasksOwnFileFirst) {
    // Both files hold the same 12:00 event, so only the errorlevel, 22 or 1, tells which one was
    // read.
    write_events("EVENT2.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 22)});
    write_events("EVENT.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 1)});
    fake::host.now = at(2025, 6, 19, 10, 0);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(dir / "EVENT2.FD", event_file);
    EXPECT_EQ(22, pending_exit.errorlevel);
}

TEST_F(EventsTest, FallsBackToTheCommonFile) {
    write_events("EVENT.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 1)});
    fake::host.now = at(2025, 6, 19, 10, 0);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(dir / "EVENT.FD", event_file);
    EXPECT_EQ(1, pending_exit.errorlevel);
}

TEST_F(EventsTest, TaskNumberIsSigned) {
    task.set("-3");
    // Has to follow the change of TASK, so that the next load() builds its file name from the new
    // number.
    task_number_reset();
    write_events("EVENT-3.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 33)});
    fake::host.now = at(2025, 6, 19, 10, 0);
    ASSERT_EQ(NO_EXIT, load());
    EXPECT_EQ(dir / "EVENT-3.FD", event_file);
}

// Neither file exists. The report names the last one tried, EVENT.FD, and not the task's own.
TEST_F(EventsTest, NoFileReportsTheCommonName) {
    EXPECT_EQ(2, load());
    // The message ends in "\r\n", and the output path puts another '\r' before the '\n', hence the
    // doubled one.
    EXPECT_EQ(dir / "EVENT.FD : No such file or directory\r\r\n", fake::host.all_bytes);
}

// DOS tells a missing path (error 3) from a missing file (error 2); either one must lead on to
// EVENT.FD.
TEST_F(EventsTest, MissingDirectoryAlsoFallsBack) {
    use_system_dir(dir / "NOFD/");
    EXPECT_EQ(2, load());
    EXPECT_EQ(dir / "NOFD/EVENT.FD : No such file or directory\r\r\n", fake::host.all_bytes);
}

// A sharing conflict is no missing file: EVENT.FD is not tried.
TEST_F(EventsTest, SharingConflictGetsNoSecondAttempt) {
    write_events("EVENT2.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 22)});
    write_events("EVENT.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 1)});
    // Denying all sharing makes the open inside load() fail although the file is there.
    const int holder = dos_open((dir / "EVENT2.FD").c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    ASSERT_GE(holder, 0);
    EXPECT_EQ(2, load());
    dos_close(holder);
    // EVENT.FD could have been read, so the name in this report shows that it was not used
    // instead.
    EXPECT_EQ(dir / "EVENT2.FD : Access denied\r\r\n", fake::host.all_bytes);
}

// Other readers that deny writing may share the file; and it is closed again.
TEST_F(EventsTest, SharesWithReadersAndClosesTheFile) {
    write_events("EVENT2.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 22)});
    // load() can join this handle only if it opens for reading and does not itself shut out other
    // readers.
    const int reader = dos_open((dir / "EVENT2.FD").c_str(), DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(NO_EXIT, load());
    EXPECT_EQ(0, pending_exit.event);
    // This handle must go first, or the exclusive open below would conflict with it and not with
    // one left by load().
    dos_close(reader);

    // Denying all succeeds only while no other handle is open, so a file that load() had kept open
    // would show here.
    const int exclusive = dos_open((dir / "EVENT2.FD").c_str(), DOS_ACCESS_READWRITE | DOS_SHARE_DENY_ALL);
    EXPECT_GE(exclusive, 0);
    if (exclusive >= 0) dos_close(exclusive);
}

// A name of 127 characters fits; one more is refused rather than cut, since
// a cut name could open some other file.
TEST_F(EventsTest, LongestNameFitsOneMoreIsRefused) {
    const std::string base = dir.path() + "/";
    // The 1 is the slash after sub. With a base of 20 characters pad is 127 - 20 - 1 - 9 = 97, and
    // 20 + 97 + 1 + 9 is 127 again. The scratch path has to be short enough to leave pad above
    // zero.
    const size_t pad = 127 - base.size() - 1 - strlen("EVENT2.FD");
    const std::string sub(pad, 'd');
    ASSERT_TRUE(dir.mkdir(sub));
    const std::string fits = base + sub + "/";
    use_system_dir(fits);
    write_events(sub + "/EVENT2.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 22)});
    ASSERT_EQ(127u, (fits + "EVENT2.FD").size());
    EXPECT_EQ(NO_EXIT, load());
    EXPECT_EQ(fits + "EVENT2.FD", event_file);

    // A two-digit task number makes the name one character longer, 128, in the same directory.
    task.set("12");
    task_number_reset();
    // The file does exist, so the refusal below can only come from the length of its name.
    write_events(sub + "/EVENT12.FD", {event_exit(EVENT_EVERY_DAY, ' ', 12, 0, 22)});
    // The first load() left its name here; emptied, it shows that the refused name is not stored,
    // not even in part.
    event_file[0] = '\0';
    EXPECT_EQ(2, load());
    EXPECT_EQ(fits + "EVENT12.FD : File name too long\r\r\n", fake::host.all_bytes);
    EXPECT_STREQ("", event_file);
}

}  // namespace
