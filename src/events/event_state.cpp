/*
 * Defines the scheduled exit and event file path, shared program-wide.
 */
#include "events/events.h"

PendingExit pending_exit;
char event_file[128];
