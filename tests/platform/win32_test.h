// For the Windows tests: a temporary folder, removed with its contents
// afterwards, and small file helpers in Windows' own terms.
#pragma once
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace win32_test {

// Wine gives its ntdll a function of its own.
inline bool under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class Folder {
  public:
    Folder() {
        char base[MAX_PATH];
        const DWORD n = GetTempPathA(sizeof base, base);
        if (n == 0 || n >= sizeof base) return;
        for (unsigned i = GetCurrentProcessId() * 7919u + GetTickCount();; ++i) {
            const std::string path = std::string(base) + "tarvik-" + std::to_string(i % 1000000);
            if (CreateDirectoryA(path.c_str(), nullptr)) {
                path_ = path;
                return;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) return;
        }
    }
    ~Folder() {
        if (path_.empty()) return;
        std::error_code ignored;
        // Read-only files would stay behind.
        for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ignored))
            SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "\\" + rel; }

    bool write(const std::string& rel, const std::string& bytes = "") const {
        std::ofstream f(*this / rel, std::ios::binary);
        f << bytes;
        return static_cast<bool>(f.flush());
    }
    bool mkdir(const std::string& rel) const { return CreateDirectoryA((*this / rel).c_str(), nullptr) != 0; }
    bool exists(const std::string& rel) const {
        return GetFileAttributesA((*this / rel).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string read(const std::string& rel) const {
        std::ifstream f(*this / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

  private:
    std::string path_;
};

// A file held open as another Windows program of the FD system would hold it.
class OtherProgram {
  public:
    OtherProgram(const std::string& path, DWORD access, DWORD share)
        : h_(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~OtherProgram() {
        if (ok()) CloseHandle(h_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return h_; }

  private:
    HANDLE h_;
};

}  // namespace win32_test
