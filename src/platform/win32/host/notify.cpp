// The directory watch on Windows: a change notification for each directory
// (FindFirstChangeNotification), waited for with the console's input in the
// idle wait. A notification that fails (its directory removed) ends its
// watch: the directories are watched anew at the next scan.
#include <windows.h>

#include <cstring>

#include "platform/common/dos_error.h"
#include "platform/dos_notify.h"
#include "platform/win32/fs/win32_error.h"
#include "platform/win32/host/idle_wait.h"

namespace {

// Room in one wait beside the console's input.
enum { WATCHES = MAXIMUM_WAIT_OBJECTS - 1, PATH = 1024 };

struct Watch {
    HANDLE handle;
    char path[PATH];
};

bool started = false;
Watch watches[WATCHES];
unsigned count = 0;
bool noticed = false;
bool lost = false;

constexpr DWORD WATCHED_CHANGES =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

void end_watch(unsigned i) {
    FindCloseChangeNotification(watches[i].handle);
    watches[i] = watches[--count];
    lost = true;
}

}  // namespace

int dos_notify_start() {
    started = true;
    return 0;
}

int dos_notify_watch(const char* host_dir) {
    if (!started) return dos_error_fail(DOSERR_INVALID_FUNCTION);
    for (unsigned i = 0; i < count; ++i)
        if (lstrcmpiA(watches[i].path, host_dir) == 0) return 0;
    if (count == WATCHES || std::strlen(host_dir) >= PATH) return dos_error_fail(DOSERR_TOO_MANY_OPEN);
    const HANDLE h = FindFirstChangeNotificationA(host_dir, FALSE, WATCHED_CHANGES);
    if (h == INVALID_HANDLE_VALUE) return win32_fail(GetLastError());
    watches[count].handle = h;
    std::memcpy(watches[count].path, host_dir, std::strlen(host_dir) + 1);
    ++count;
    return 0;
}

bool dos_notify_take() {
    const bool n = noticed;
    noticed = false;
    return n;
}

bool dos_notify_lost() {
    const bool l = lost;
    lost = false;
    return l;
}

unsigned win32_notify_handles(HANDLE* out, unsigned room) {
    unsigned n = 0;
    for (; n < count && n < room; ++n) out[n] = watches[n].handle;
    return n;
}

void win32_notify_seen(HANDLE h) {
    noticed = true;
    for (unsigned i = 0; i < count; ++i)
        if (watches[i].handle == h) {
            if (!FindNextChangeNotification(h)) end_watch(i);
            return;
        }
}
