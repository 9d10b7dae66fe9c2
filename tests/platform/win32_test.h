// For the Windows tests: whether they run under wine, and a file held open
// in Windows' own terms (the temporary folder: support/scratch_dir.h).
#pragma once
#include <windows.h>

#include <string>

namespace win32_test {

// Wine gives its ntdll a function of its own.
inline bool under_wine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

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
