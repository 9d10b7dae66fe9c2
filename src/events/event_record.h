// The FD event file's records: 22 bytes each, and what makes two of them
// hold the same event.
#pragma once
#include <cstdint>

enum { FD_EVENT_SIZE = 22, FD_EVENT_EXIT = 'X', FD_EVENT_OFFSET = '@' };

struct FdEvent {
    uint8_t bytes[FD_EVENT_SIZE];
};
// Field offsets within a record.
enum {
    EV_KIND = 0,
    EV_DAYS = 1,
    EV_SIGN = 2,
    EV_HOUR = 3,
    EV_MINUTE = 4,
    EV_ERRORLEVEL = 7,
    EV_LAST_RUN = 14,  // DOS packed date, 2 bytes
};

// What makes a record hold "the same event" in a file edited meanwhile: its
// fields, and the offset in effect where it stands (which only moves an
// event with a sign).
struct EventKey {
    uint8_t days;
    uint8_t sign;
    uint8_t hour;
    uint8_t minute;
    uint8_t errorlevel;
    int32_t offset;  // seconds
};

EventKey event_key_of(const uint8_t* record, int32_t offset);
bool same_event(const EventKey& a, const EventKey& b);
