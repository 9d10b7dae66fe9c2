// The worker without a thread: the job runs in the thread that waits for it,
// so that the unit tests see the program's decisions in their own order.
#include "fakes/fake_host.h"
#include "platform/dos_worker.h"

using fake::host;

namespace {

DosWork held_work = nullptr;
void* held_arg = nullptr;

}  // namespace

namespace fake {

void worker_reset() { held_work = nullptr; }

}  // namespace fake

int dos_worker_post(DosWork work, void* arg) {
    if (held_work) return -1;
    ++host.worker_posts;
    if (host.worker_holds) {
        held_work = work;
        held_arg = arg;
        return 0;
    }
    work(arg);
    return 0;
}

int dos_worker_wait(unsigned) {
    ++host.worker_waits;
    if (!held_work) return 1;
    if (host.worker_holds) return 0;
    const DosWork work = held_work;
    held_work = nullptr;
    work(held_arg);
    return 1;
}

void dos_worker_call(DosWork call, void* arg) { call(arg); }
