// The fault tests' FUSE file system that stops answering when told
// (tests/faults/stalling_fs.c), mounted for a host test: a mount whose
// requests wait in the kernel, where no signal reaches the waiting thread.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

class StallingFs {
  public:
    // Mounted on `mountpoint` (made here); `why_not` says why not, where not.
    explicit StallingFs(const std::string& mountpoint) : mountpoint_(mountpoint) {
#ifndef TARVIK_STALLING_FS
        why_not_ = "no FUSE file system helper (libfuse3 was not found at the build)";
#else
        if (access("/dev/fuse", R_OK | W_OK) != 0) {
            why_not_ = "/dev/fuse can't be opened here";
            return;
        }
        if (::mkdir(mountpoint.c_str(), 0755) != 0) {
            why_not_ = "no mount point";
            return;
        }
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            why_not_ = "no pipes";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(TARVIK_STALLING_FS, TARVIK_STALLING_FS, mountpoint.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        commands_ = in[1];
        replies_ = out[0];
        for (int tries = 0; tries < 500 && !mounted(); ++tries) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!mounted()) why_not_ = "FUSE can't mount here";
#endif
    }
    ~StallingFs() { unmount(); }
    StallingFs(const StallingFs&) = delete;
    StallingFs& operator=(const StallingFs&) = delete;

    const std::string& why_not() const { return why_not_; }
    bool mounted() const {
        std::ifstream table("/proc/self/mountinfo");
        const std::string point = " " + mountpoint_ + " ";
        for (std::string line; std::getline(table, line);)
            if (line.find(point) != std::string::npos) return true;
        return false;
    }

    void stall() { command("stall"); }
    void answer() { command("answer"); }
    // Until a request waits unanswered: "stalled\n", as the file system
    // says it once, or what it said instead ("" for nothing in 10 s).
    // The whole line: a pipe may hand it over in more than one piece.
    std::string wait_stalled() {
        std::string line;
        while (line.empty() || line.back() != '\n') {
            struct pollfd p = {replies_, POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) return line;
            char piece[64];
            const ssize_t n = read(replies_, piece, sizeof piece);
            if (n < 0) return "(read error " + std::to_string(errno) + ")";
            if (n == 0) return line.empty() ? "(its end)" : line;
            line.append(piece, static_cast<size_t>(n));
        }
        return line;
    }
    // Answered, and unmounted: the end of its commands ends it.
    void unmount() {
        if (pid_ <= 0) return;
        answer();
        close(commands_);
        close(replies_);
        for (int tries = 0; tries < 500; ++tries) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        umount2(mountpoint_.c_str(), MNT_DETACH);
    }

  private:
    void command(const char* line) {
        if (pid_ <= 0) return;
        const std::string text = std::string(line) + "\n";
        if (write(commands_, text.data(), text.size()) < 0) why_not_ = "its commands are not taken";
    }

    std::string mountpoint_;
    std::string why_not_;
    pid_t pid_ = -1;
    int commands_ = -1;
    int replies_ = -1;
};
