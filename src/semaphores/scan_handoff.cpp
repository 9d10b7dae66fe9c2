#include "semaphores/scan_handoff.h"

#include <cstdio>
#include <cstring>

#include "console/clock_line.h"
#include "console/console.h"
#include "console/errors.h"
#include "fdsys/fd_setup.h"
#include "platform/common/dos_error.h"
#include "platform/common/dos_path_split.h"
#include "platform/common/text_copy.h"
#include "platform/dos_file.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "platform/dos_worker.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/sem_scan.h"

namespace {

// How long a pass waits for the scan: a disk that answers has answered by
// then, and the pass still takes its key within the second.
enum { ANSWER_MS = 100 };
// A scan still out at the time the next one would start (10 seconds after
// its own, by the clock, however often the wait loop looked) counts as one
// that does not answer.
enum { REPORT_AFTER_S = 10 };

// The program's thread only.
bool out = false;     // a job is out on the worker
bool direct = false;  // the scan runs here, on the program's thread
bool taking = false;  // a take has started and its outcome is not known
bool reported = false;
uint32_t out_since = 0;       // the second the job went out (or the clock was set back to)
uint32_t pass_now = 0;        // the time of the pass that runs the decisions: the clock line's
uint32_t ticked = 0;          // the last second a wait for a take showed, not yet told
char reading[SEM_PATH_SIZE];  // what the job out reads, as the scan said last
int deleted = 0;              // the outcome of a deletion job
bool deletion_answered = false;

// ---- The program's side ----

// The directory of what the scan reads, as the operator wrote or configured
// it (a bare name is looked for in the semaphore directory); "." for the
// current directory.
void reading_directory(char* out_text, unsigned size) {
    const char* path = reading;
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

void set_reading(const char* dos_path) { text_copy(reading, sizeof reading, dos_path); }

void report_not_answering() {
    char shown[CON_PLAIN_SIZE];
    reading_directory(shown, sizeof shown);
    err_printf("%s : Not responding\r\n", shown);
    show_clock(pass_now);
}

void count_pass() {
    if (pass_now < out_since) out_since = pass_now;  // the clock set back: counted from now
    if (!reported && pass_now - out_since >= REPORT_AFTER_S) {
        reported = true;
        report_not_answering();
    }
}

// While the outcome of a take is awaited, the program does nothing else: no
// key is read and no due exit fired, so that the take and its exit stay one
// step. Only the clock goes on, and a job out for a whole scan spacing is
// reported as for a scan.
void tick() {
    const uint32_t now = dos_time_now();
    if (now == pass_now) return;
    pass_now = ticked = now;
    show_clock(now);
    count_pass();
}

// The job is back; a take whose outcome never came (the worker gone before
// it could tell) was not made as far as the program can know: the signals
// are let go, and a file the worker had renamed is given back by a later
// scan, as after any crash between the two steps of a take.
void job_back() {
    out = false;
    if (taking) {
        taking = false;
        dos_release_breaks();
    }
}

// True when the job came back.
bool wait_while_taking() {
    while (taking) {
        if (dos_worker_wait(ANSWER_MS)) return true;
        tick();
    }
    return false;
}

// ---- What the job hands over: each argument by value ----

struct ScanJob {
    uint32_t now;
};
void run_scan(void* arg) {
    ScanJob job;
    std::memcpy(&job, arg, sizeof job);
    sem_scan(job.now);
}

struct Reading {
    char path[SEM_PATH_SIZE];
};
void reading_here(void* p) { set_reading(static_cast<Reading*>(p)->path); }

struct PassedBy {
    const ExitEntry* e;  // the settings: fixed before any job
    DosFoundEntry entry;
    bool passed_by;
};
void passed_by_here(void* p) {
    PassedBy* k = static_cast<PassedBy*>(p);
    k->passed_by = sem_passed_by(k->e, &k->entry);
}

// Both halves of a take: the file and, for the outcome, the deletion's code.
struct Take {
    char name[DOS_HOST_NAME_SIZE];
    DosFoundEntry found;
    uint32_t time, size, now;
    int code;
    bool result;  // started; taken
};
void take_start_here(void* p) {
    Take* t = static_cast<Take*>(p);
    t->result = sem_take_start(t->name, &t->found, t->time, t->size, t->now);
    taking = t->result;
}
void take_outcome_here(void* p) {
    Take* t = static_cast<Take*>(p);
    t->result = sem_take_outcome(t->name, &t->found, t->time, t->size, t->code, pass_now);
    // Taken, the take stays open until its exit: nothing comes between.
    if (!t->result) taking = false;
}

struct ExitTaken {
    char name[DOS_HOST_NAME_SIZE];
};
void exit_taken_here(void* p) { sem_exit_taken(static_cast<ExitTaken*>(p)->name); }

struct Schedule {
    const ExitEntry* e;
    char name[DOS_HOST_NAME_SIZE];
    uint32_t time;
    DosFoundEntry found;
    char drive[SEM_DRIVE_SIZE];
    char directory[SEM_DIRECTORY_SIZE];
    uint32_t now;
};
void schedule_here(void* p) {
    const Schedule* s = static_cast<const Schedule*>(p);
    sem_schedule(s->e, s->name, s->time, &s->found, s->drive, s->directory, s->now, pass_now);
}

struct Deletion {
    DosFoundEntry entry;
    int code;
};
void deleted_here(void* p) {
    deleted = static_cast<Deletion*>(p)->code;
    deletion_answered = true;
    taking = false;
}
void run_deletion(void* arg) {
    Deletion d;
    std::memcpy(&d, arg, sizeof d);
    d.code = dos_delete_found(&d.entry) == 0 ? 0 : dos_error_number;
    dos_worker_call(deleted_here, &d, sizeof d);
}

// A decision, run here: at once when the scan runs on this thread, else
// through the worker.
template <class Arg>
void decide(DosWork here, Arg* arg) {
    if (direct)
        here(arg);
    else
        dos_worker_call(here, arg, sizeof *arg);
}

void copy_name(char (&out_name)[DOS_HOST_NAME_SIZE], const char* name) { text_copy(out_name, sizeof out_name, name); }

Take take_of(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size) {
    Take t;
    copy_name(t.name, name);
    t.found = *found;
    t.time = time;
    t.size = size;
    t.now = 0;
    t.code = 0;
    t.result = false;
    return t;
}

}  // namespace

bool scan_handoff_start(uint32_t now) {
    pass_now = out_since = now;
    reported = false;
    // Local disks answer: the scan runs here, with no hand-off at all.
    if (!sem_scan_needs_worker()) {
        direct = true;
        sem_scan_planned(now);
        direct = false;
        return true;
    }
    // The semaphore directory comes first: the exit semaphore is there.
    set_reading(semaphore_dir);
    const ScanJob job{now};
    if (dos_worker_post(run_scan, &job, sizeof job) != 0) return false;
    out = true;
    return scan_handoff_follow(now);
}

bool scan_handoff_out() { return out; }

bool scan_handoff_follow(uint32_t now) {
    pass_now = now;
    if (dos_worker_wait(ANSWER_MS) || wait_while_taking()) {
        job_back();
        return true;
    }
    count_pass();
    return false;
}

uint32_t scan_handoff_clock_shown() {
    const uint32_t t = ticked;
    ticked = 0;
    return t;
}

void scan_handoff_reset() {
    ticked = 0;
    out = direct = taking = reported = false;
    out_since = 0;
    reading[0] = '\0';
}

int scan_handoff_delete(const DosFoundEntry* entry, const char* dos_path) {
    if (out) return SCAN_HANDOFF_BUSY;
    char directory[SEM_PATH_SIZE];
    const size_t n = dos_path_split(dos_path).name_offset;
    std::snprintf(directory, sizeof directory, "%.*s", static_cast<int>(n), dos_path);
    if (!dos_worker_needed(directory)) return dos_delete_found(entry) == 0 ? 0 : dos_error_number;

    Deletion d;
    d.entry = *entry;
    d.code = 0;
    deletion_answered = false;
    pass_now = out_since = dos_time_now();
    reported = false;
    set_reading(dos_path);
    if (dos_worker_post(run_deletion, &d, sizeof d) != 0) return SCAN_HANDOFF_BUSY;
    out = true;
    taking = true;
    // Until the job is back, not only its answer: the next scan can start.
    while (!dos_worker_wait(ANSWER_MS)) tick();
    taking = false;  // the breaks are the firing's, not the hand-off's
    out = false;
    // A worker gone without an answer: tried again at the next pass.
    return deletion_answered ? deleted : SCAN_HANDOFF_BUSY;
}

void scan_reading(const char* dos_path) {
    if (direct) return;
    Reading r;
    text_copy(r.path, sizeof r.path, dos_path);
    dos_worker_note(reading_here, &r, sizeof r);
}

bool scan_passed_by(const ExitEntry* e, const DosFoundEntry* entry) {
    PassedBy k{e, *entry, false};
    decide(passed_by_here, &k);
    return k.passed_by;
}

bool scan_take_start(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, uint32_t now) {
    Take t = take_of(name, found, time, size);
    t.now = now;
    decide(take_start_here, &t);
    return t.result;
}

bool scan_take_outcome(const char* name, const DosFoundEntry* found, uint32_t time, uint32_t size, int code) {
    Take t = take_of(name, found, time, size);
    t.code = code;
    decide(take_outcome_here, &t);
    return t.result;
}

void scan_exit_taken(const char* name) {
    ExitTaken x;
    copy_name(x.name, name);
    decide(exit_taken_here, &x);
    __builtin_unreachable();  // the call ended the process
}

void scan_schedule(const ExitEntry* e, const char* name, uint32_t time, const DosFoundEntry* found, const char* drive,
                   const char* directory, uint32_t now) {
    Schedule s;
    s.e = e;
    copy_name(s.name, name);
    s.time = time;
    s.found = *found;
    text_copy(s.drive, sizeof s.drive, drive);
    text_copy(s.directory, sizeof s.directory, directory);
    s.now = now;
    decide(schedule_here, &s);
}
