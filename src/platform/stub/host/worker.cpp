// The stub's worker: no thread, so every job runs here and now.
#include "platform/dos_worker.h"

int dos_worker_post(DosWork work, void* arg) {
    work(arg);
    return 0;
}
int dos_worker_wait(unsigned) { return 1; }
void dos_worker_call(DosWork call, void* arg) { call(arg); }
