// The worker without a helper: the job runs in the thread that waits for
// it, so that the unit tests see the program's decisions in their own order.
// Every argument is copied, as the helper's would be, so a job that relied
// on memory it was not handed would read what the copy holds, not the
// program's own. A job that calls a service of the program's thread other
// than through a call or a note is caught (fake_host.h, program_thread_only).
#include <cstring>
#include <utility>
#include <vector>

#include "fakes/fake_host.h"
#include "platform/dos_worker.h"

using fake::host;

namespace {

DosWork held_work = nullptr;
std::vector<unsigned char> held_arg;

void run(DosWork work, std::vector<unsigned char> arg) {
    arg.resize(arg.size() + 1);  // never empty, so data() is a pointer
    work(arg.data());
}

// Whether what runs stands for the worker's job (true) or the program's
// thread (false), until the end of the scope, an exit's throw included.
struct Side {
    explicit Side(bool job) : was(host.in_job) { host.in_job = job; }
    ~Side() { host.in_job = was; }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;
    bool was;
};

void run_job(DosWork work, std::vector<unsigned char> arg) {
    const Side side(true);
    run(work, std::move(arg));
}

}  // namespace

namespace fake {

void worker_reset() { held_work = nullptr; }

}  // namespace fake

bool dos_worker_needed(const char*) { return host.worker_needed; }

int dos_worker_post(DosWork work, const void* arg, unsigned size) {
    if (held_work || size > DOS_WORKER_ARG_MAX) return -1;
    ++host.worker_posts;
    const unsigned char* bytes = static_cast<const unsigned char*>(arg);
    std::vector<unsigned char> copy(bytes, bytes + size);
    if (host.worker_holds) {
        held_work = work;
        held_arg = copy;
        return 0;
    }
    run_job(work, copy);
    return 0;
}

int dos_worker_wait(unsigned) {
    ++host.worker_waits;
    if (!held_work) return 1;
    if (host.worker_holds) return 0;
    const DosWork work = held_work;
    held_work = nullptr;
    run_job(work, held_arg);
    return 1;
}

void dos_worker_call(DosWork call, void* arg, unsigned size) {
    std::vector<unsigned char> copy(static_cast<unsigned char*>(arg), static_cast<unsigned char*>(arg) + size);
    copy.resize(size + 1);
    {
        const Side side(false);
        call(copy.data());
    }
    std::memcpy(arg, copy.data(), size);
}

void dos_worker_note(DosWork call, const void* arg, unsigned size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(arg);
    const Side side(false);
    run(call, std::vector<unsigned char>(bytes, bytes + size));
}
