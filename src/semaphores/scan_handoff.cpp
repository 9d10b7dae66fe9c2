#include "semaphores/scan_handoff.h"

#include <cstddef>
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
#include "semaphores/scan_decision.h"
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
    char written[SEM_PATH_SIZE];
    text_copy(written, dos_path_split(reading).name_offset + 1, reading);
    char directory[SEM_PATH_SIZE];
    sem_in_directory("", written, "", directory, sizeof directory);
    con_plain(directory[0] ? directory : ".", out_text, size);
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

// A decision of the scan, run on the program's thread, in the scan's order.
void decide_here(void* arg) {
    ScanDecision* d = static_cast<ScanDecision*>(arg);
    switch (d->kind) {
    case SCAN_READING: set_reading(d->text); break;
    case SCAN_PASSED_BY: d->answer = sem_passed_by(d->entry, &d->found); break;
    case SCAN_TAKE_START:
        d->answer = sem_take_start(d->text, &d->found, d->time, d->size, d->now);
        taking = d->answer;
        break;
    case SCAN_TAKE_OUTCOME:
        d->answer = sem_take_outcome(d->text, &d->found, d->time, d->size, d->code, pass_now);
        // Taken, the take stays open until its exit: nothing comes between.
        if (!d->answer) taking = false;
        break;
    case SCAN_EXIT_TAKEN: sem_exit_taken(d->text);
    case SCAN_SCHEDULE:
        sem_schedule(d->entry, d->text, d->time, &d->found, d->drive, d->directory, d->now, pass_now);
        break;
    }
}

// The scan run here: each decision at once; what it reads needs no telling.
void decide_direct(ScanDecision* d) {
    if (d->kind != SCAN_READING) decide_here(d);
}

// The scan on the worker: each decision through it. What is read next is
// only told, without the found entry behind it, and the scan goes on.
void decide_through_worker(ScanDecision* d) {
    if (d->kind == SCAN_READING)
        dos_worker_note(decide_here, d, offsetof(ScanDecision, found));
    else
        dos_worker_call(decide_here, d, sizeof *d);
}
static_assert(sizeof(ScanDecision) <= DOS_WORKER_ARG_MAX, "a decision crosses to the worker whole");

struct ScanJob {
    uint32_t now;
};
void run_scan(void* arg) {
    ScanJob job;
    std::memcpy(&job, arg, sizeof job);
    sem_scan(job.now, decide_through_worker);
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

}  // namespace

bool scan_handoff_start(uint32_t now) {
    pass_now = out_since = now;
    reported = false;
    // Local disks answer: the scan runs here, with no hand-off at all.
    if (!sem_scan_needs_worker()) {
        sem_scan_planned(now, decide_direct);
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
    out = taking = reported = false;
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
