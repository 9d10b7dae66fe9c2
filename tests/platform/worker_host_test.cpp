// The real helper: the job runs on the helper's side, what it hands over
// runs on the program's side inside its wait, in the order handed over, and
// a job that does not come back holds up no wait. What the job tells the
// test it tells through notes and calls: on POSIX it runs in a copy of the
// program, whose memory is not the test's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/common/worker_channel.h"
#include "platform/dos_worker.h"
#include "worker_block.h"

namespace {

// The program's side: what the notes and calls told it.
std::vector<std::string> told;
bool go = false;
int go_asked = 0;

void tell(void* arg) {
    told.push_back(std::string(static_cast<const char*>(arg)) +
                   (worker_channel_on_helper() ? " (on the helper)" : " (on the program)"));
}

void tell_text(const char* text) {
    char copy[64];
    std::snprintf(copy, sizeof copy, "%s%s", text, worker_channel_on_helper() ? " from the helper" : " from here");
    dos_worker_note(tell, copy, static_cast<unsigned>(std::strlen(copy) + 1));
}

void double_it(void* arg) {
    int* n = static_cast<int*>(arg);
    told.push_back("double " + std::to_string(*n) + (worker_channel_on_helper() ? " (on the helper)" : ""));
    *n *= 2;
}

void ask_go(void* arg) {
    ++go_asked;
    *static_cast<bool*>(arg) = go;
}

// Waits until the job is back, as the wait loop does, a pass at a time.
void until_back() {
    while (dos_worker_wait(100) == 0) {
    }
}

struct Talk {
    char text[16];
    bool wait_for_go;
};

// Waits (asking the program, call by call) until it is let go, then tells
// what it was given, has 21 doubled and tells what came back.
void talk(void* arg) {
    const Talk* t = static_cast<const Talk*>(arg);
    for (bool may = !t->wait_for_go; !may;) dos_worker_call(ask_go, &may, sizeof may);
    tell_text(t->text);
    int n = 21;
    dos_worker_call(double_it, &n, sizeof n);
    tell_text(std::to_string(n).c_str());
}

class WorkerHost : public ::testing::Test {
  protected:
    void SetUp() override {
        told.clear();
        go = false;
        go_asked = 0;
        until_back();
    }
};

}  // namespace

TEST_F(WorkerHost, TheJobRunsOnTheHelperAndWhatItHandsOverHereInItsOrder) {
    Talk t{"posted", false};
    ASSERT_EQ(dos_worker_post(talk, &t, sizeof t), 0);
    std::strcpy(t.text, "changed");  // after the post: the job has its own copy
    until_back();
    EXPECT_EQ(told, (std::vector<std::string>{"posted from the helper (on the program)", "double 21",
                                              "42 from the helper (on the program)"}));
    EXPECT_EQ(dos_worker_wait(0), 1) << "nothing out";
}

TEST_F(WorkerHost, AJobThatDoesNotComeBackHoldsUpNoWait) {
    Talk t{"let go", true};
    ASSERT_EQ(dos_worker_post(talk, &t, sizeof t), 0);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(dos_worker_wait(10), 0);
    EXPECT_EQ(dos_worker_post(talk, &t, sizeof t), -1) << "a second job while one is out";
    const int asked = go_asked;
    EXPECT_GT(asked, 0) << "the job's calls were not answered in the waits";
    EXPECT_EQ(go_asked, asked) << "a call ran while nobody waited";
    EXPECT_TRUE(told.empty());
    go = true;
    until_back();
    EXPECT_EQ(told, (std::vector<std::string>{"let go from the helper (on the program)", "double 21",
                                              "42 from the helper (on the program)"}));
}

namespace {

void refill(void* arg) {
    Block* b = static_cast<Block*>(arg);
    told.push_back(filled(*b, 1) ? "the call has the job's bytes" : "the call has other bytes");
    fill(b, 2);
}

void block_job(void* arg) {
    Block* b = static_cast<Block*>(arg);
    tell_text(filled(*b, 1) ? "the post's bytes" : "other bytes");
    dos_worker_call(refill, b, sizeof *b);
    tell_text(filled(*b, 2) ? "the call's bytes" : "other bytes back");
}

void never_runs(void*) { told.emplace_back("an oversized job ran"); }

Block block;
unsigned char oversized[DOS_WORKER_ARG_MAX + 1];

}  // namespace

TEST_F(WorkerHost, TheLargestArgumentGoesWholeAndALargerOneIsRefused) {
    EXPECT_EQ(dos_worker_post(never_runs, oversized, sizeof oversized), -1);
    fill(&block, 1);
    ASSERT_EQ(dos_worker_post(block_job, &block, sizeof block), 0);
    until_back();
    EXPECT_EQ(told, (std::vector<std::string>{"the post's bytes from the helper (on the program)",
                                              "the call has the job's bytes",
                                              "the call's bytes from the helper (on the program)"}));
    EXPECT_TRUE(filled(block, 1));
}
