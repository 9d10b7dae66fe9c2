// The semaphore watch's tests: a semaphore directory of their own, entries
// of the settings, files with the time stamps a case needs, and a scan or a
// firing at a given time on the fake clock, with the exit it ended in.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "events/pending_exit.h"
#include "fakes/fake_host.h"
#include "fdsys/fd_setup.h"
#include "fdsys/task_number.h"
#include "main/fire_due.h"
#include "platform/common/dos_find.h"
#include "semaphores/found_semaphore.h"
#include "semaphores/sem_watch.h"
#include "settings/settings.h"
#include "support/module_state.h"
#include "support/scratch_dir.h"

const uint32_t kNoon = 1750334400u;  // 2025-06-19 12:00:00
const uint32_t kNothing = NOTHING_DUE;

inline std::string line(const std::string& text) { return text + "\r\r\n"; }  // the console adds CR before LF

// How often `part` is in `text`.
inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SemWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok() && elsewhere.ok());
        fake::reset();
        fake::host.now = kNoon;
        sem_reset();
        set_task("1");
        pending_exit_reset();
        exit_list = nullptr;
        use_semaphore_dir(dir.path() + "/");
        std::snprintf(system_dir, sizeof system_dir, "%s", semaphore_dir);
        // Bare names must not be looked for in the current directory.
        ASSERT_TRUE(cwd.change(elsewhere.path()));
    }
    void TearDown() override {
        exit_list = nullptr;
        task_number_reset();
    }

    // A table's next row starts as a test does: no entries, no scan yet,
    // nothing written, nothing scheduled.
    void next_row() {
        entries.clear();
        exit_list = nullptr;
        sem_reset();
        fake::reset();
        pending_exit_clear();
    }
    void set_task(const char* task) {
        task_env.set(task);
        task_number_reset();
    }
    void use_semaphore_dir(const std::string& d) {
        ASSERT_LT(d.size(), sizeof semaphore_dir);
        std::snprintf(semaphore_dir, sizeof semaphore_dir, "%s", d.c_str());
    }

    ExitEntry& add(const char* semaphore) {
        entries.emplace_back();
        ExitEntry& e = entries.back();
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.semaphore, sizeof e.semaphore, "%s", semaphore);
        if (entries.size() > 1) entries[entries.size() - 2].next = &e;
        exit_list = &entries.front();
        return e;
    }

    // A file, with the time stamp `stamp` as the program reads it (the
    // stamp's 2-second grain: an odd one reads as the second before); 0
    // leaves the time of its writing.
    bool file(const std::string& name, uint32_t stamp = 0, const scratch::Dir* where = nullptr) {
        const scratch::Dir& d = where ? *where : dir;
        if (!d.write(name)) return false;
        return !stamp || set_stamp(d / name, stamp);
    }
    bool exists(const std::string& name, const scratch::Dir* where = nullptr) const {
        std::error_code ec;
        return std::filesystem::exists((where ? *where : dir) / name, ec);
    }
    bool remove(const std::string& name) const {
        std::error_code ec;
        return std::filesystem::remove(dir / name, ec);
    }

    // Scans at `t`; true when the process would have ended (code and the
    // number passed to the exit in `ended`).
    static bool ends(void (*step)(uint32_t), uint32_t t, FakeExit* ended) {
        fake::host.now = t;
        const std::optional<FakeExit> e = exit_of([&] { step(t); });
        if (e && ended) *ended = *e;
        return e.has_value();
    }
    bool poll(uint32_t t, FakeExit* ended = nullptr) { return ends(sem_poll, t, ended); }
    bool fire(uint32_t t, FakeExit* ended = nullptr) { return ends(fire_due, t, ended); }
    const std::string& out() const { return fake::host.all_bytes; }

    scratch::Dir dir;
    scratch::Dir elsewhere;
    scratch::Env task_env{"TASK"};
    scratch::Cwd cwd;
    std::deque<ExitEntry> entries;

  private:
    // The time the program reads for the file at `path`, or 0.
    static uint32_t stamp_read(const std::string& path) {
        DosFindData f;
        if (dos_find_first(path.c_str(), &f) != 0) return 0;
        dos_find_close(&f);
        return f.time;
    }
    // The host's clock and its zone stand between a file's time and the
    // program's: the stamp is set in whole seconds, read back and moved by
    // what the reading is off, until it reads as `stamp` (even).
    static bool set_stamp(const std::string& path, uint32_t stamp) {
        namespace fs = std::filesystem;
        const uint32_t want = stamp & ~1u;
        std::error_code ec;
        fs::file_time_type t = std::chrono::time_point_cast<std::chrono::seconds>(fs::file_time_type::clock::now());
        for (int tries = 0; tries < 4; ++tries) {
            fs::last_write_time(path, t, ec);
            if (ec) return false;
            const uint32_t read = stamp_read(path);
            if (read == want) return true;
            if (!read) return false;
            t += std::chrono::seconds(static_cast<int64_t>(want) - static_cast<int64_t>(read));
        }
        return false;
    }
};
