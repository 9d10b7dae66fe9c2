// The event tests that fire: a file scheduled as start-up does, then fire_due.
#pragma once
#include <string>
#include <vector>

#include "events/events_fixture.h"
#include "main/fire_due.h"
#include "platform/common/dos_find.h"
#include "platform/common/dos_found_entry.h"
#include "semaphores/found_semaphore.h"

class FireTest : public EventsTest {
  protected:
    // Writes EVENT2.FD and schedules from it as start-up does.
    void start(const std::vector<EventRecord>& records, uint32_t now) {
        write_events("EVENT2.FD", records);
        fake::host.now = now;
        ASSERT_EQ(NO_EXIT, load());
        ASSERT_EQ(dir / "EVENT2.FD", event_file);
        fake::host.all_bytes.clear();
    }
    // The exit code, or -1 when fire_due returned.
    int fire(uint32_t now) {
        fake::host.now = now;
        return exit_code_of([now] { fire_due(now); });
    }
    static std::string with_date(std::string bytes, int record, uint16_t date) {
        bytes[record * 22 + 14] = static_cast<char>(date & 0xFF);
        bytes[record * 22 + 15] = static_cast<char>(date >> 8);
        return bytes;
    }
    std::string path() const { return dir / "EVENT2.FD"; }
};

// A semaphore exit offered as the watch offers it: found by a search of
// `name` in `dir`; `found`, unless null, gets the entry the search found.
inline void schedule_semaphore(const scratch::Dir& dir, const std::string& name, uint32_t due,
                               uint16_t delete_semaphore, DosFoundEntry* found = nullptr) {
    DosFindData f;
    ASSERT_EQ(0, dos_find_first((dir / name).c_str(), &f));
    dos_find_close(&f);
    pending_exit_clear();
    ASSERT_TRUE(sem_offer(due, 30, (dir / name).c_str(), delete_semaphore, &f.found));
    if (found) *found = f.found;
}
