// Test helpers: a temporary directory removed afterwards, and guards that
// put the environment and the current directory back as they were.
#pragma once
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace scratch {

class Dir {
  public:
    Dir() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvik-test-XXXXXX";
        if (mkdtemp(&pattern[0])) path_ = pattern;
    }
    ~Dir() {
        if (!path_.empty())
            nftw(
                path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    // Creates a file (and nothing else) with the given bytes.
    bool write(const std::string& rel, const std::string& bytes = "") const {
        FILE* f = fopen((*this / rel).c_str(), "wb");
        if (!f) return false;
        const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return fclose(f) == 0 && written;
    }
    bool mkdir(const std::string& rel) const { return ::mkdir((*this / rel).c_str(), 0755) == 0; }

  private:
    std::string path_;
};

class Env {
  public:
    explicit Env(const char* name) : name_(name) {
        const char* v = getenv(name);
        had_ = v != nullptr;
        if (v) old_ = v;
    }
    ~Env() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    void set(const std::string& value) const { setenv(name_.c_str(), value.c_str(), 1); }
    void unset() const { unsetenv(name_.c_str()); }

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

class Cwd {
  public:
    Cwd() {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf)) old_ = buf;
    }
    ~Cwd() {
        if (!old_.empty() && chdir(old_.c_str()) != 0) abort();
    }
    Cwd(const Cwd&) = delete;
    Cwd& operator=(const Cwd&) = delete;
    bool change(const std::string& dir) const { return chdir(dir.c_str()) == 0; }

  private:
    std::string old_;
};

}  // namespace scratch
