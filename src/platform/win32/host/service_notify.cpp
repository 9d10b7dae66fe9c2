// Windows' service control manager hears from the service wrapper, not from
// the program it runs: nothing to send.
#include "platform/service_notify.h"

void service_notify(const char*) {}
