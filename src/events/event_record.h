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

// The fields of a record, read and written here only.
inline uint8_t event_kind(const uint8_t* r) { return r[EV_KIND]; }
inline uint8_t event_days(const uint8_t* r) { return r[EV_DAYS]; }
inline uint8_t event_sign(const uint8_t* r) { return r[EV_SIGN]; }
inline uint8_t event_hour(const uint8_t* r) { return r[EV_HOUR]; }
inline uint8_t event_minute(const uint8_t* r) { return r[EV_MINUTE]; }
inline uint8_t event_errorlevel(const uint8_t* r) { return r[EV_ERRORLEVEL]; }
// The mark: the packed date on which the event last fired; 0 is never.
inline uint16_t event_mark(const uint8_t* r) { return static_cast<uint16_t>(r[EV_LAST_RUN] | r[EV_LAST_RUN + 1] << 8); }
inline void event_set_mark(uint8_t* r, uint16_t date) {
    r[EV_LAST_RUN] = static_cast<uint8_t>(date);
    r[EV_LAST_RUN + 1] = static_cast<uint8_t>(date >> 8);
}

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
