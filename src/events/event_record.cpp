/*
 * Builds an event's identity from its record bytes and compares two such identities.
 */
#include "events/event_record.h"

EventKey event_key_of(const uint8_t* r, int32_t offset) {
    return EventKey{event_days(r), event_sign(r), event_hour(r), event_minute(r), event_errorlevel(r), offset};
}

bool same_event(const EventKey& a, const EventKey& b) {
    // Unsigned events match even at offsets 0 and 3600; signed ones don't.
    const bool signed_event = a.sign == '+' || a.sign == '-';
    return a.days == b.days && a.sign == b.sign && a.hour == b.hour && a.minute == b.minute &&
           a.errorlevel == b.errorlevel && (!signed_event || a.offset == b.offset);
}
