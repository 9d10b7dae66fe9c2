// The worker takes no signals: a break held by the program's thread, or the
// alarm that bounds its console write, is never taken by the worker.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/dos_worker.h"

namespace {

sigset_t seen;

void look(void*) { pthread_sigmask(SIG_BLOCK, nullptr, &seen); }

}  // namespace

TEST(WorkerPosixHost, WorkerBlocksTheProgramsSignals) {
    sigemptyset(&seen);
    ASSERT_EQ(dos_worker_post(look, nullptr, 0), 0);
    while (dos_worker_wait(1000) == 0) {
    }
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGTSTP, SIGCONT, SIGWINCH, SIGPIPE}) {
        SCOPED_TRACE(sig);
        EXPECT_TRUE(sigismember(&seen, sig));
    }
}
