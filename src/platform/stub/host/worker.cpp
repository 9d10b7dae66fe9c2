// The stub's worker: no helper, so every job runs here and now.
#include "platform/dos_worker.h"

#include <cstring>

int dos_worker_post(DosWork work, const void* arg, unsigned size) {
    unsigned char copy[DOS_WORKER_ARG_MAX];
    if (size > sizeof copy) return -1;
    if (size) std::memcpy(copy, arg, size);
    work(copy);
    return 0;
}
int dos_worker_wait(unsigned) { return 1; }
void dos_worker_call(DosWork call, void* arg, unsigned) { call(arg); }
void dos_worker_note(DosWork call, const void* arg, unsigned size) {
    unsigned char copy[DOS_WORKER_ARG_MAX];
    if (size > sizeof copy) return;
    if (size) std::memcpy(copy, arg, size);
    call(copy);
}
bool dos_worker_needed(const char*) { return false; }
