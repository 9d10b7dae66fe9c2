// The real worker: the job runs on another thread, what it hands back runs
// on the waiting one, and a job that does not come back holds up no wait.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/dos_worker.h"

namespace {

struct Job {
    std::thread::id job_thread;
    std::thread::id call_thread;
    int asked = 0;
    int answered = 0;
    std::atomic<bool> go{true};  // a job that waits until a test lets it go
};

void answer(void* arg) {
    Job* j = *static_cast<Job**>(arg);
    j->call_thread = std::this_thread::get_id();
    j->answered = j->asked * 2;
}

void run(void* arg) {
    Job* j = *static_cast<Job**>(arg);
    j->job_thread = std::this_thread::get_id();
    while (!j->go.load()) std::this_thread::yield();
    for (j->asked = 1; j->asked <= 3; ++j->asked) {
        dos_worker_call(answer, &j, sizeof j);
        if (j->answered != j->asked * 2) return;  // the call had not run when it returned
    }
}

// Waits until the job is back, as the wait loop does, a pass at a time.
int passes_until_back(unsigned ms) {
    int passes = 1;
    while (dos_worker_wait(ms) == 0) ++passes;
    return passes;
}

}  // namespace

TEST(WorkerHost, JobRunsOnTheWorkerAndItsCallsOnTheWaitingThread) {
    Job j;
    Job* p = &j;
    ASSERT_EQ(dos_worker_post(run, &p, sizeof p), 0);
    passes_until_back(1000);
    EXPECT_NE(j.job_thread, std::this_thread::get_id());
    EXPECT_EQ(j.call_thread, std::this_thread::get_id());
    EXPECT_EQ(j.asked, 4) << "a call's answer was not seen by the job";
    EXPECT_EQ(dos_worker_wait(0), 1) << "nothing out";
}

TEST(WorkerHost, JobThatDoesNotComeBackHoldsUpNoWait) {
    Job j;
    j.go = false;
    Job* p = &j;
    ASSERT_EQ(dos_worker_post(run, &p, sizeof p), 0);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(dos_worker_wait(10), 0);
    EXPECT_EQ(dos_worker_post(run, &p, sizeof p), -1) << "a second job while one is out";
    EXPECT_EQ(j.asked, 0) << "the job's call ran while nobody waited";
    j.go = true;
    passes_until_back(100);
    EXPECT_EQ(j.asked, 4);
    EXPECT_EQ(j.call_thread, std::this_thread::get_id());
}
