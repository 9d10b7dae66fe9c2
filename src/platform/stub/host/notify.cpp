// The stub's directory watch: none to be had.
#include "platform/common/dos_error.h"
#include "platform/dos_notify.h"

int dos_notify_start() { return dos_error_fail(DOSERR_INVALID_FUNCTION); }
int dos_notify_watch(const char*) { return dos_error_fail(DOSERR_INVALID_FUNCTION); }
bool dos_notify_take() { return false; }
bool dos_notify_lost() { return false; }
