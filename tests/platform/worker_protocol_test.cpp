// The helper's protocol from both sides, over a channel of the test's own:
// two queues of bytes in this thread. The helper's side runs when a test
// says so, and while it waits for the program a test's "meanwhile" acts as
// the program. No thread, no process, no clock but the channel's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/common/worker_protocol.h"
#include "worker_block.h"

namespace {

// Thrown in place of ending a process: it unwinds the job's stack back to serve(), so that no step
// of the job after that point runs.
struct HelperEnded {};  // worker_channel_end
struct HelperDied {};   // killed in the middle of a send

// The whole state of the fake channel, both ends at once. A test sets the fields to bring about a
// failure or a delay and reads the counters afterwards; SetUp puts a fresh one in place for each
// test.
struct Channel {
    std::deque<unsigned char> to_helper, to_program;
    bool helper_gone = false;  // its end closed (killed, crashed, let go)
    bool program_gone = false;
    bool start_fails = false;
    // Counts attempts, those that fail included.
    int starts = 0;
    int losses = 0;
    size_t chunk = 0;      // the most bytes one receive takes (0: all there are)
    size_t held = 0;       // bytes at the end of to_program not delivered yet
    int dies_in_send = 0;  // the helper dies halfway through its send of this number (0: never)
    int helper_sends = 0;
    bool on_helper = false;
    unsigned long long now = 0;
    std::function<void()> meanwhile;  // the program, once, while the helper waits for it
};

Channel channel;
std::vector<std::string> seen;

std::string side() { return worker_channel_on_helper() ? " (helper)" : " (program)"; }

// Takes bytes from the front of the queue, as many as are available, asked for and allowed by
// `chunk`: with 20 available, 16 asked for and a chunk of 7, it hands over 7. The receiver has to
// come back for the rest.
size_t deliver(std::deque<unsigned char>* q, size_t available, void* bytes, unsigned size) {
    size_t n = std::min<size_t>(available, size);
    if (channel.chunk) n = std::min(n, channel.chunk);
    std::copy(q->begin(), q->begin() + static_cast<long>(n), static_cast<unsigned char*>(bytes));
    q->erase(q->begin(), q->begin() + static_cast<long>(n));
    return n;
}

enum Served { SERVED, ENDED, DIED };

// The helper's side takes one message and acts on it, as its loop would.
Served serve() {
    // Everything up to the reset below counts as the helper's side, so side() and the protocol
    // itself see where they run. Both exceptions are caught before the reset, so an ended or dead
    // helper does not leave the flag set.
    channel.on_helper = true;
    Served how = SERVED;
    try {
        worker_serve_next();
    } catch (const HelperEnded&) {
        how = ENDED;
    } catch (const HelperDied&) {
        how = DIED;
    }
    channel.on_helper = false;
    return how;
}

}  // namespace

// These definitions stand outside the unnamed namespace because they are the channel functions
// that the protocol calls. A start empties both queues, so half a message of a dead helper is not
// read as the beginning of the new one's.
bool worker_channel_start() {
    ++channel.starts;
    if (channel.start_fails) return false;
    channel.to_helper.clear();
    channel.to_program.clear();
    channel.helper_gone = channel.program_gone = false;
    return true;
}

bool worker_channel_send(WorkerSide from, const void* bytes, unsigned size) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    if (from == WORKER_PROGRAM) {
        if (channel.helper_gone) return false;
        channel.to_helper.insert(channel.to_helper.end(), b, b + size);
        return true;
    }
    if (channel.program_gone) return false;
    // The count goes up before it is compared, so the first send is number 1 and a dies_in_send of
    // 0 matches none. Half of the bytes stay in the queue for the program to find, as after a real
    // kill.
    if (++channel.helper_sends == channel.dies_in_send) {
        channel.to_program.insert(channel.to_program.end(), b, b + size / 2);
        channel.helper_gone = true;
        throw HelperDied{};
    }
    channel.to_program.insert(channel.to_program.end(), b, b + size);
    return true;
}

// Gives the number of bytes received, 0 when the time ran out with nothing there, or -1 when the
// other end is gone.
int worker_channel_receive(WorkerSide at, void* bytes, unsigned size, unsigned ms) {
    if (at == WORKER_PROGRAM) {
        // The min keeps the unsigned subtraction from wrapping when more bytes are held back than
        // are queued.
        const size_t available = channel.to_program.size() - std::min(channel.held, channel.to_program.size());
        if (available == 0) {
            // Asked after the queue is found empty: what the helper sent before its end is still
            // delivered, and the loss shows after that.
            if (channel.helper_gone) return -1;
            // An empty wait is taken to last its full time, which makes the clock exact: three
            // waits of 100 bring it to 300.
            channel.now += ms;
            return 0;
        }
        return static_cast<int>(deliver(&channel.to_program, available, bytes, size));
    }
    EXPECT_EQ(ms, WORKER_FOREVER) << "the helper waits until the program speaks";
    if (channel.to_helper.empty() && channel.meanwhile) {
        // Taken out of the channel before it runs, so that it acts once, and a second wait of the
        // helper with nothing queued is reported below. The flag is turned over around it because
        // this code is the program's.
        const std::function<void()> program = std::move(channel.meanwhile);
        channel.meanwhile = nullptr;
        channel.on_helper = false;
        program();
        channel.on_helper = true;
    }
    // Still nothing after the program had its turn: in one thread no one else could send, so this
    // fails the test instead of hanging, unless the program is meant to be gone.
    if (channel.to_helper.empty()) {
        if (!channel.program_gone) ADD_FAILURE() << "the helper would wait for ever";
        return -1;
    }
    return static_cast<int>(deliver(&channel.to_helper, channel.to_helper.size(), bytes, size));
}

void worker_channel_lost() {
    ++channel.losses;
    channel.helper_gone = true;
}

bool worker_channel_on_helper() { return channel.on_helper; }

void worker_channel_end() { throw HelperEnded{}; }

unsigned long long worker_channel_ms() { return channel.now; }

namespace {

class WorkerProtocol : public ::testing::Test {
  protected:
    void SetUp() override {
        channel = Channel{};
        seen.clear();
        // The protocol keeps a state of its own from post to wait, such as a job being out, so a
        // new channel alone would not be a fresh start.
        worker_protocol_reset();
    }
};

// Arguments travel as plain bytes, so the text is an array inside the struct and not a pointer or
// a std::string.
struct Ask {
    int n;
    char text[16];
};

void note_text(void* arg) { seen.push_back(std::string("note ") + static_cast<Ask*>(arg)->text + side()); }

void double_it(void* arg) {
    Ask* a = static_cast<Ask*>(arg);
    seen.push_back("call " + std::to_string(a->n) + side());
    // The changed bytes go back to the caller: the job asks with 3 and reads 6 after the call.
    a->n *= 2;
}

// Notes "first", asks for 3 doubled, notes "last".
void talking_job(void* arg) {
    seen.push_back(std::string("job ") + static_cast<Ask*>(arg)->text + side());
    Ask first{0, "first"};
    worker_note(note_text, &first, sizeof first);
    Ask ask{3, ""};
    worker_call(double_it, &ask, sizeof ask);
    seen.push_back("job sees " + std::to_string(ask.n) + side());
    Ask last{0, "last"};
    worker_note(note_text, &last, sizeof last);
}

// The 0 is part of the check: the job is waiting for its call's answer and so is still out, even
// though this wait ran the call.
void wait_a_pass() { EXPECT_EQ(worker_wait(100), 0); }

}  // namespace

TEST_F(WorkerProtocol, NotesAndCallsRunInTheProgramsWaitInTheOrderMade) {
    Ask a{0, "A"};
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    EXPECT_EQ(worker_wait(100), 0) << "the helper has not run yet";
    EXPECT_TRUE(seen.empty());
    // Has to be set before serve(): the job's call waits inside it, and the program must act from
    // there to answer.
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(seen, (std::vector<std::string>{"job A (helper)", "note first (program)", "call 3 (program)",
                                              "job sees 6 (helper)"}))
        << "the last note runs at the program's next wait";
    // The last note and the job's end are both queued by now, so one wait runs the note and then
    // reports the job back.
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_EQ(seen.back(), "note last (program)");
    EXPECT_EQ(worker_wait(0), 1) << "nothing out";
    EXPECT_EQ(channel.starts, 1);
}

namespace {

Block block;  // the program's, or the helper's, copy of a test's block

void rewrite_block(void* arg) {
    Block* b = static_cast<Block*>(arg);
    seen.push_back(filled(*b, 1) ? "call got the job's bytes" : "call got other bytes");
    fill(b, 2);
}

// Byte 0 of a block filled from 2 is 2, so a 0 that reached the job's own bytes would make its
// filled(*b, 2) fail.
void scribble(void* arg) { static_cast<Block*>(arg)->bytes[0] = 0; }

// Checks its own bytes, has a call rewrite them all, and a note scribble
// on its copy of them.
void block_job(void* arg) {
    Block* b = static_cast<Block*>(arg);
    seen.push_back(filled(*b, 1) ? "job got the post's bytes" : "job got other bytes");
    worker_call(rewrite_block, b, sizeof *b);
    seen.push_back(filled(*b, 2) ? "job got the call's bytes" : "job got other bytes back");
    worker_note(scribble, b, sizeof *b);
    seen.push_back(filled(*b, 2) ? "the note left them" : "the note changed them");
}

}  // namespace

TEST_F(WorkerProtocol, ArgumentsAreCopiedAndACallsBytesWrittenBack) {
    // Arguments of the largest size, received a few bytes at a time.
    channel.chunk = 7;
    fill(&block, 1);
    ASSERT_EQ(worker_post(block_job, &block, sizeof block), 0);
    // Seed 9 differs from the post's 1 and the call's 2, so the last check tells whether either
    // side's bytes found their way into this block.
    fill(&block, 9);  // the poster's own bytes, changed after the post
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"job got the post's bytes", "call got the job's bytes",
                                              "job got the call's bytes", "the note left them"}));
    EXPECT_TRUE(filled(block, 9)) << "the program's bytes are its own";
}

TEST_F(WorkerProtocol, AJobThatDoesNotComeBackHoldsUpNoWait) {
    Ask a{0, "A"};
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    for (int pass = 1; pass <= 3; ++pass) {
        EXPECT_EQ(worker_wait(100), 0);
        EXPECT_EQ(channel.now, 100u * static_cast<unsigned>(pass)) << "a wait waits its time, and no longer";
    }
    // The refusal leaves the first job as it was: it is served below and comes back.
    EXPECT_EQ(worker_post(talking_job, &a, sizeof a), -1) << "a second job while one is out";
    EXPECT_TRUE(seen.empty()) << "nothing of the job ran while it was out";
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_EQ(worker_post(talking_job, &a, sizeof a), 0) << "the next job, once it is back";
    EXPECT_EQ(channel.starts, 1);
}

TEST_F(WorkerProtocol, AMessageInPartsIsActedOnWhenWhole) {
    Ask a{0, "A"};
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    channel.meanwhile = [] {
        // The note is whole in the queue and the call lacks its last 3 bytes. The first wait runs
        // the note and keeps the part of the call it has; the second gets the 3 bytes and runs the
        // call.
        channel.held = 3;  // the end of the call is still on its way
        EXPECT_EQ(worker_wait(10), 0);
        EXPECT_EQ(seen.back(), "note first (program)");
        channel.held = 0;
        EXPECT_EQ(worker_wait(10), 0);
        EXPECT_EQ(seen.back(), "call 3 (program)");
    };
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(worker_wait(10), 1);
}

namespace {

bool called = false;

void mark_called(void*) { called = true; }

// Notes "first", then makes a call.
void note_then_call(void*) {
    Ask first{0, "first"};
    worker_note(note_text, &first, sizeof first);
    worker_call(mark_called, nullptr, 0);
    // Stays out of `seen` in the tests that use this job, since its call is never answered there.
    seen.push_back("after the call" + side());
}

}  // namespace

TEST_F(WorkerProtocol, AHelperGoneMidJobGivesTheJobBackAndTheNextPostStartsAnew) {
    called = false;
    ASSERT_EQ(worker_post(note_then_call, nullptr, 0), 0);
    channel.dies_in_send = 2;  // the note whole, then a part of the call
    ASSERT_EQ(serve(), DIED);
    EXPECT_EQ(worker_wait(100), 1) << "the job is back, without coming back";
    EXPECT_EQ(seen, std::vector<std::string>{"note first (program)"}) << "what came before the end is acted on";
    EXPECT_FALSE(called) << "a call cut short is not run";
    EXPECT_EQ(channel.losses, 1);
    EXPECT_EQ(worker_wait(100), 1) << "nothing out";

    // dies_in_send is still 2, but the count of sends goes on from 2 with the new helper, so its
    // first send is number 3 and it lives.
    Ask a{0, "B"};
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    EXPECT_EQ(channel.starts, 2) << "a new helper for the next job";
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_EQ(seen.back(), "note last (program)");
}

TEST_F(WorkerProtocol, AHelperGoneBetweenJobsIsStartedAnewAtTheNextPost) {
    Ask a{0, "A"};
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    ASSERT_EQ(worker_wait(100), 1);
    // The program has no word of this until it sends: the post's first send fails, and the job
    // goes out again through a new start.
    channel.helper_gone = true;  // killed while it waited for a job
    seen.clear();
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    EXPECT_EQ(channel.starts, 2);
    EXPECT_TRUE(seen.empty()) << "the job went to the new helper, not run here";
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_EQ(seen.front(), "job A (helper)");
}

TEST_F(WorkerProtocol, TheProgramGoneEndsTheHelperAndACallNeverReturns) {
    called = false;
    ASSERT_EQ(worker_post(note_then_call, nullptr, 0), 0);
    // The helper's receive then finds no answer and gives -1, on which the protocol ends the
    // helper inside the call.
    channel.meanwhile = [] { channel.program_gone = true; };
    EXPECT_EQ(serve(), ENDED);
    EXPECT_FALSE(called);
    EXPECT_TRUE(seen.empty()) << "the job did not go on past its call";

    // Waiting for a job, or sending a note.
    channel = Channel{};
    worker_protocol_reset();
    ASSERT_EQ(worker_post(note_then_call, nullptr, 0), 0);
    channel.program_gone = true;
    // The job was queued before the program went, so it is still received and begun; its first
    // send is what fails. The next serve finds the queue empty and ends at the receive.
    EXPECT_EQ(serve(), ENDED) << "the note to a program that is gone";
    EXPECT_EQ(serve(), ENDED) << "no job from a program that is gone";
}

namespace {

unsigned char oversized[DOS_WORKER_ARG_MAX + 1];

// Tries a call and a note too large, then a call that fits.
void oversized_job(void*) {
    // A refused call must not wait for an answer: that would use up the one `meanwhile` that the
    // fitting call below needs.
    worker_call(mark_called, oversized, sizeof oversized);
    worker_note(mark_called, oversized, sizeof oversized);
    Ask ask{4, ""};
    worker_call(double_it, &ask, sizeof ask);
    seen.push_back("job sees " + std::to_string(ask.n));
}

}  // namespace

TEST_F(WorkerProtocol, ArgumentsLargerThanTheLargestAreRefused) {
    EXPECT_EQ(worker_post(mark_called, oversized, sizeof oversized), -1);
    EXPECT_EQ(channel.starts, 0) << "no helper started for it";
    called = false;
    ASSERT_EQ(worker_post(oversized_job, nullptr, 0), 0);
    channel.meanwhile = wait_a_pass;
    ASSERT_EQ(serve(), SERVED);
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_FALSE(called) << "an oversized call or note ran";
    EXPECT_EQ(seen, (std::vector<std::string>{"call 4 (program)", "job sees 8"}));
}

TEST_F(WorkerProtocol, WithoutAHelperTheJobRunsHereAndNow) {
    channel.start_fails = true;
    Ask a{0, "A"};
    // With no helper the post itself runs the job, and its notes and calls with it, before it
    // returns; 0 still means that the job was taken.
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"job A (program)", "note first (program)", "call 3 (program)",
                                              "job sees 6 (program)", "note last (program)"}));
    EXPECT_EQ(worker_wait(100), 1) << "nothing out";
    EXPECT_TRUE(channel.to_helper.empty() && channel.to_program.empty());
    fill(&block, 1);
    seen.clear();
    // The job fills its block from 2 through the call, so the poster's block still being filled
    // from 1 shows that it worked on a copy here too.
    ASSERT_EQ(worker_post(block_job, &block, sizeof block), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"job got the post's bytes", "call got the job's bytes",
                                              "job got the call's bytes", "the note left them"}));
    EXPECT_TRUE(filled(block, 1)) << "the job had a copy";
    EXPECT_EQ(channel.starts, 2) << "each post tries for a helper";
}

TEST_F(WorkerProtocol, BytesThatNoSideSendsEndTheTalk) {
    Ask a{0, "A"};
    ASSERT_EQ(worker_post(talking_job, &a, sizeof a), 0);
    // Stands in the queue where the helper's first message would be. The program cannot find its
    // place in such a stream again, so it gives up the helper and the job is back.
    channel.to_program.assign(64, 0xEE);
    EXPECT_EQ(worker_wait(100), 1);
    EXPECT_EQ(channel.losses, 1);
    EXPECT_TRUE(seen.empty());

    channel = Channel{};
    worker_protocol_reset();
    // Started by hand, as no post does it here: the helper's side is fed the bytes directly and
    // has to end rather than act on them.
    ASSERT_TRUE(worker_channel_start());
    channel.to_helper.assign(64, 0xEE);
    EXPECT_EQ(serve(), ENDED);
}
