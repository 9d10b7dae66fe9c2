#include "semaphores/scan_handoff.h"

#include <atomic>
#include <cstring>

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_path_split.h"
#include "platform/dos_worker.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/sem_scan.h"

namespace {

// How long a pass waits for the scan: a disk that answers has answered by
// then, and the pass still takes its key within the second.
enum { ANSWER_MS = 100 };
// A scan still out at the time the next one would start (10 passes of the
// wait loop after its own) counts as one that does not answer.
enum { REPORT_AFTER_PASSES = 10 };

// The program's thread only.
bool out = false;
bool reported = false;
unsigned passes = 0;    // those that found the scan out, its own the first
uint32_t scan_now = 0;  // the time of the scan that is out: its decisions' time
uint32_t pass_now = 0;  // the time of the pass that runs them: the clock line's

// Set by the worker, read by the program's thread while the scan is out.
std::atomic<const char*> reading{nullptr};

void run_scan(void*) { sem_scan(scan_now); }

// The directory of what the scan reads, as the operator wrote or configured
// it (a bare name is looked for in the semaphore directory); "." for the
// current directory.
void reading_directory(char* out_text, unsigned size) {
    const char* path = reading.load(std::memory_order_acquire);
    if (!path) path = semaphore_dir;
    size_t n = dos_path_split(path).name_offset;
    if (n == 0) {
        path = semaphore_dir;
        n = std::strlen(path);
    }
    char directory[SEM_PATH_SIZE];
    if (n >= sizeof directory) n = sizeof directory - 1;
    std::memcpy(directory, path, n);
    if (n == 0) directory[n++] = '.';
    directory[n] = '\0';
    con_plain(directory, out_text, size);
}

void report_not_answering() {
    char shown[CON_PLAIN_SIZE];
    reading_directory(shown, sizeof shown);
    err_printf("%s : Not responding\r\n", shown);
    show_clock(pass_now);
}

struct PassedBy {
    const ExitEntry* e;
    const DosFoundEntry* entry;
    bool passed_by;
};
void passed_by_here(void* p) {
    PassedBy* k = static_cast<PassedBy*>(p);
    k->passed_by = sem_passed_by(k->e, k->entry);
}

struct TakeExit {
    const char* name;
    const DosFoundEntry* found;
    bool taken;
};
void take_exit_here(void* p) {
    TakeExit* t = static_cast<TakeExit*>(p);
    t->taken = sem_take_exit(t->name, t->found, pass_now);
}

void exit_taken_here(void* p) { sem_exit_taken(static_cast<const char*>(p)); }

struct Schedule {
    const ExitEntry* e;
    const char* name;
    uint32_t time;
    const DosFoundEntry* found;
    const char* drive;
    const char* directory;
    uint32_t now;
};
void schedule_here(void* p) {
    const Schedule* s = static_cast<const Schedule*>(p);
    sem_schedule(s->e, s->name, s->time, s->found, s->drive, s->directory, s->now, pass_now);
}

}  // namespace

bool scan_handoff_start(uint32_t now) {
    scan_now = pass_now = now;
    passes = 0;
    reported = false;
    // The semaphore directory comes first: the exit semaphore is there.
    reading.store(semaphore_dir, std::memory_order_relaxed);
    if (dos_worker_post(run_scan, nullptr, 0) != 0) return false;
    out = true;
    return scan_handoff_follow(now);
}

bool scan_handoff_out() { return out; }

bool scan_handoff_follow(uint32_t now) {
    pass_now = now;
    if (dos_worker_wait(ANSWER_MS)) {
        out = false;
        return true;
    }
    if (++passes > REPORT_AFTER_PASSES && !reported) {
        reported = true;
        report_not_answering();
    }
    return false;
}

void scan_handoff_reset() {
    out = reported = false;
    passes = 0;
    reading.store(nullptr, std::memory_order_relaxed);
}

void scan_reading(const char* dos_path) { reading.store(dos_path, std::memory_order_release); }

bool scan_passed_by(const ExitEntry* e, const DosFoundEntry* entry) {
    PassedBy k{e, entry, false};
    dos_worker_call(passed_by_here, &k, sizeof k);
    return k.passed_by;
}

bool scan_take_exit(const char* name, const DosFoundEntry* found) {
    TakeExit t{name, found, false};
    dos_worker_call(take_exit_here, &t, sizeof t);
    return t.taken;
}

void scan_exit_taken(const char* name) {
    // The name goes by value, as every argument does: the scan's buffer is
    // the helper's own.
    char copy[256];
    const size_t n = std::strlen(name);
    const size_t kept = n < sizeof copy ? n : sizeof copy - 1;
    std::memcpy(copy, name, kept);
    copy[kept] = '\0';
    dos_worker_call(exit_taken_here, copy, static_cast<unsigned>(kept + 1));
    __builtin_unreachable();  // the call ended the process
}

void scan_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                   const char* directory, uint32_t now) {
    Schedule s{e, name, time, found, drive, directory, now};
    dos_worker_call(schedule_here, &s, sizeof s);
}
