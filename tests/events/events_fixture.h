// Shared set-up of the event tests: a scratch FD system directory, the task
// number, the fake clock and helpers to read back what was written.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "events/load_events.h"
#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "fixtures/event_writer.h"
#include "main/startup.h"
#include "platform/dos_time.h"
#include "support/local_time.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

class EventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(dir.ok());
        use_system_dir(dir.path() + "/");
        task.set("2");
        task_number_reset();
        pending_exit_reset();
        event_file[0] = '\0';
    }
    void TearDown() override { task_number_reset(); }

    void use_system_dir(const std::string& d) {
        ASSERT_LT(d.size(), sizeof system_dir);
        snprintf(system_dir, sizeof system_dir, "%s", d.c_str());
    }

    void write_events(const std::string& name, const std::vector<EventRecord>& records, size_t repeat = 1,
                      const std::vector<uint8_t>& tail = {}) {
        ASSERT_EQ(0, event_file_write((dir / name).c_str(), records.data(), records.size(), repeat, tail.data(),
                                      tail.size()));
    }

    std::string read_file(const std::string& name) const { return dir.read(name); }

    // Runs the start-up's load of the event file; the exit code when it
    // ended the process, else -1.
    int load() { return exit_code_of(startup_events); }

    scratch::Dir dir;
    scratch::Env task{"TASK"};
};
