// The stub platform has no service manager.
#include "platform/service_notify.h"

void service_notify(const char*) {}
