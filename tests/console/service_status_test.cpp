#include "console/service_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "platform/common/dos_calendar.h"

namespace {

uint32_t at(int hour, int min, int sec) {
    DosTm tm{125, 5, 19, hour, min, sec, 4};
    return dos_time_join(&tm);
}

using Sent = std::vector<std::string>;

// Each state once, as it changes: a schedule taken anew that comes to the
// same event sends nothing.
TEST(ServiceStatus, EachStateIsSentOnceWhenItChanges) {
    fake::reset();
    status_next_event(3, 40, at(16, 0, 0), false);
    status_ready();
    status_next_event(3, 40, at(16, 0, 0), false);
    status_semaphore_found("DONE.FLG", 30, at(14, 30, 5));
    status_semaphore_found("DONE.FLG", 30, at(14, 30, 5));
    status_next_event(-1, 10, 0, true);
    status_next_event(3, 40, at(16, 0, 0), false);
    EXPECT_EQ(fake::host.notifications,
              (Sent{"STATUS=Waiting: next event 3, errorlevel 40, at 250619 16:00", "READY=1",
                    "STATUS=Waiting: semaphore DONE.FLG found, errorlevel 30, exit at 250619 14:30:05",
                    "STATUS=Waiting: no event scheduled, semaphores and keys only",
                    "STATUS=Waiting: next event 3, errorlevel 40, at 250619 16:00"}));
}

// A found name is the disk's: a line end in it would be a field of its own
// to the manager (READY=1, MAINPID=...), so it is shown plain.
TEST(ServiceStatus, AFoundNameCantAddAField) {
    fake::reset();
    status_semaphore_found("X\nMAINPID=1\nREADY=1", 30, at(14, 30, 5));
    EXPECT_EQ(fake::host.notifications,
              (Sent{"STATUS=Waiting: semaphore X?MAINPID=1?READY=1 found, errorlevel 30, exit at 250619 14:30:05"}));
}

}  // namespace
