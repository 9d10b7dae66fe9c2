// This process as a taker of found entries, and whether another taker of
// this machine still runs (platform/host_take.h).
#include <windows.h>
// After windows.h: the random bits of advapi32 (RtlGenRandom).
#include <ntsecapi.h>

#include <cstring>

#include "platform/host_take.h"

namespace {

// The machine is the id Windows gives its installation (MachineGuid),
// which stays through a change of computer name and every reboot, so that
// a leftover from before a power loss is still this machine's afterwards;
// where it can't be read, the computer name. A copied installation that
// kept its original's id counts as that machine: its leftovers may then be
// handed back while a taker there still holds them, which the taker's open
// without sharing refuses; two ids for one machine would lose a semaphore.
uint32_t machine_hash() {
    char id[128];
    DWORD size = sizeof id;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", RRF_RT_REG_SZ, nullptr, id,
                     &size) == ERROR_SUCCESS)
        return taken_hash(id, std::strlen(id));
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD n = sizeof name;
    return GetComputerNameA(name, &n) ? taken_hash(name, n) : taken_hash("", 0);
}

// A process's start: its creation time, which a later process given the
// same id does not have. False when the process can't be asked.
bool process_start(HANDLE process, uint32_t* start, bool* ended) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
    DWORD code = 0;
    *ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    const uint64_t ticks = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    *start = taken_hash(&ticks, sizeof ticks);
    return true;
}

TakenTaker make_self() {
    TakenTaker self{'w', machine_hash(), static_cast<uint32_t>(GetCurrentProcessId()), 0};
    bool ended = false;
    if (!process_start(GetCurrentProcess(), &self.start, &ended)) self.start = 0;
    return self;
}

}  // namespace

const TakenTaker& take_self() {
    static const TakenTaker self = make_self();
    return self;
}

int take_owner_state(uint32_t process, uint32_t start) {
    if (process == 0) return TAKE_OWNER_UNKNOWN;
    const HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    // No such process id now: gone. One this user may not ask about runs.
    if (!p) return GetLastError() == ERROR_INVALID_PARAMETER ? TAKE_OWNER_GONE : TAKE_OWNER_UNKNOWN;
    uint32_t now_start = 0;
    bool ended = false;
    const bool told = process_start(p, &now_start, &ended);
    CloseHandle(p);
    if (!told) return TAKE_OWNER_UNKNOWN;
    return ended || now_start != start ? TAKE_OWNER_GONE : TAKE_OWNER_RUNS;
}

// The system's random bits; without them the clocks, the process and a
// counter: a name that exists already is only tried again with another.
uint64_t take_nonce() {
    uint64_t bits = 0;
    if (RtlGenRandom(&bits, sizeof bits)) return bits;
    static uint32_t counter = 0;
    LARGE_INTEGER counted;
    QueryPerformanceCounter(&counted);
    const uint32_t mix[] = {static_cast<uint32_t>(counted.QuadPart), static_cast<uint32_t>(counted.QuadPart >> 32),
                            GetTickCount(), GetCurrentProcessId(), ++counter};
    const uint32_t low = taken_hash(mix, sizeof mix);
    return static_cast<uint64_t>(taken_hash(mix, sizeof mix, low)) << 32 | low;
}
