// What the idle wait watches besides the keyboard's terminal: the system
// clock (a timerfd that a change of the clock ends) and the directory
// watch's inotify instance (notify.cpp).
#pragma once

// The inotify instance of dos_notify_start; -1 when none.
int posix_notify_fd();
// Reads what the instance holds: its notices and ended watches, for
// dos_notify_take and dos_notify_lost.
void posix_notify_drain();
