// Test helpers: a temporary directory removed afterwards, a file's bytes,
// and guards that put the environment and the current directory back as
// they were. The same on every platform (paths joined with '/', which
// Windows takes too); only the environment's setting and what keeps a file
// from being removed are the host's (tests/support/<platform>/scratch_env.cpp).
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace scratch {

// Sets a variable of the process's environment (what dos_getenv reads), or
// takes it out: true when done.
bool set_env(const char* name, const char* value);
bool unset_env(const char* name);
// Clears what would keep the tree at `path` from being removed (Windows'
// read-only attribute).
void make_removable(const std::string& path);

// Every byte of the file at `path`; empty when it can't be read.
inline std::string read_file(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

class Dir {
  public:
    // Under the system's temporary directory (TMPDIR, else /tmp; Windows
    // TMP or TEMP), a new directory of a name no other test has.
    Dir() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return;
        static unsigned long long state = 0;
        if (!state)
            state = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    reinterpret_cast<unsigned long long>(&state);
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 1000; ++attempt) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            std::string name = "tarvik-test-";
            for (unsigned long long bits = state >> 16, i = 0; i < 6; ++i, bits /= 36) name += letters[bits % 36];
            const std::filesystem::path path = base / name;
            if (std::filesystem::create_directory(path, ec)) {
                path_ = path.string();
                return;
            }
            if (ec) return;
        }
    }
    ~Dir() {
        if (path_.empty()) return;
        make_removable(path_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

    // Creates a file (and nothing else) with the given bytes.
    bool write(const std::string& rel, const std::string& bytes = "") const {
        FILE* f = std::fopen((*this / rel).c_str(), "wb");
        if (!f) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && written;
    }
    bool mkdir(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::create_directory(*this / rel, ec);
    }
    bool exists(const std::string& rel) const {
        std::error_code ec;
        return std::filesystem::exists(*this / rel, ec);
    }
    std::string read(const std::string& rel) const { return read_file(*this / rel); }

  private:
    std::string path_;
};

class Env {
  public:
    explicit Env(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        if (v) old_ = v;
    }
    ~Env() { restore(); }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    void set(const std::string& value) const { set_env(name_.c_str(), value.c_str()); }
    void unset() const { unset_env(name_.c_str()); }
    // The value as it was (again at the end).
    void restore() const {
        if (had_)
            set_env(name_.c_str(), old_.c_str());
        else
            unset_env(name_.c_str());
    }

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

class Cwd {
  public:
    Cwd() {
        std::error_code ec;
        old_ = std::filesystem::current_path(ec);
    }
    ~Cwd() {
        std::error_code ec;
        if (!old_.empty()) std::filesystem::current_path(old_, ec);
        if (ec) std::abort();
    }
    Cwd(const Cwd&) = delete;
    Cwd& operator=(const Cwd&) = delete;
    bool change(const std::string& dir) const {
        std::error_code ec;
        std::filesystem::current_path(dir, ec);
        return !ec;
    }

  private:
    std::filesystem::path old_;
};

}  // namespace scratch
