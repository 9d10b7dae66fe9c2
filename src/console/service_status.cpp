/*
 * Turns the state of the wait into one line of text for the service manager. Both status functions
 * build their line in a local buffer and hand it to one sender, which drops a line equal to the
 * last one sent. The ready message bypasses that check.
 */
#include "console/service_status.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "platform/common/dos_calendar.h"
#include "platform/service_notify.h"

namespace {

char sent[192];  // the last STATUS= line sent

void send_status(const char* status) {
    if (std::strcmp(status, sent) == 0) return;
    // The callers' buffers have this size too, so the copy is whole and a repeat compares equal.
    std::snprintf(sent, sizeof sent, "%s", status);
    // The prefix takes seven characters and the end one: at most 191 + 7 + 1 = 199 of 200 bytes.
    char message[sizeof sent + 8];
    std::snprintf(message, sizeof message, "STATUS=%s", status);
    service_notify(message);
}

void stamp(uint32_t t, bool seconds, char* out, unsigned size) {
    DosTm tm;
    dos_time_split(t, &tm);
    if (seconds)
        std::snprintf(out, size, "%02d%02d%02d %02d:%02d:%02d", tm.year % 100, tm.mon + 1, tm.mday, tm.hour, tm.min,
                      tm.sec);
    else
        std::snprintf(out, size, "%02d%02d%02d %02d:%02d", tm.year % 100, tm.mon + 1, tm.mday, tm.hour, tm.min);
}

}  // namespace

void status_ready() { service_notify("READY=1"); }

void status_next_event(int event, int errorlevel, uint32_t due, bool nothing_due) {
    char status[sizeof sent];
    if (nothing_due) {
        std::snprintf(status, sizeof status, "Waiting: no event scheduled, semaphores and keys only");
    } else {
        char at[32];
        stamp(due, false, at, sizeof at);
        std::snprintf(status, sizeof status, "Waiting: next event %d, errorlevel %d, at %s", event, errorlevel, at);
    }
    send_status(status);
}

void status_semaphore_found(const char* name, int errorlevel, uint32_t due) {
    char at[32];
    stamp(due, true, at, sizeof at);
    // The name is the disk's: plain, and never a line of its own.
    char shown[CON_PLAIN_SIZE];
    char status[sizeof sent];
    std::snprintf(status, sizeof status, "Waiting: semaphore %s found, errorlevel %d, exit at %s",
                  con_plain(name, shown, sizeof shown), errorlevel, at);
    send_status(status);
}

// Both status texts begin with "Waiting:", so neither equals the emptied copy and the next is
// sent.
void status_reset() { sent[0] = '\0'; }
