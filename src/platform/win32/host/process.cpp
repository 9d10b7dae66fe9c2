#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/dos_process.h"
#include "platform/win32/fs/code_page.h"
#include "platform/win32/host/break_action.h"
#include "platform/win32/host/console.h"

namespace {

char program_path[MAX_PATH * 4];

// Breaks (Ctrl-C, Ctrl-Break, the console closed, the system shutting down)
// keep their meaning for a console program; a logoff passes (break_action.h).
// The process ends with
// STATUS_CONTROL_C_EXIT, the console's mode restored first. While an exit is
// being taken they wait; while a shell runs, Ctrl-C and Ctrl-Break are the
// shell's.
SRWLOCK break_lock = SRWLOCK_INIT;
CONDITION_VARIABLE breaks_let_in = CONDITION_VARIABLE_INIT;
bool breaks_held = false;
volatile LONG in_shell = 0;

BOOL WINAPI on_break(DWORD type) {
    const BreakAction action = win32_break_action(type, in_shell != 0);
    if (action != BREAK_END) return action == BREAK_PASS;
    AcquireSRWLockExclusive(&break_lock);
    // The process exits here, or by its own dos_exit while this waits.
    while (breaks_held) SleepConditionVariableSRW(&breaks_let_in, &break_lock, INFINITE, 0);
    win32_console_restore();
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void dos_set_args(int, char**) {
    win32_code_page_init();
    // DOS hands over the full path; Windows knows it as well ("" when it is
    // too long for the buffer).
    const DWORD n = GetModuleFileNameA(nullptr, program_path, sizeof program_path);
    if (n == 0 || n >= sizeof program_path) program_path[0] = '\0';
    // A drive without its disk fails the access, and a crash ends the
    // process, with no dialog box that would wait for somebody to answer it:
    // an unattended batch loop sees an exit code.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(on_break, TRUE);
}

const char* dos_program_path() { return program_path; }

const char* dos_platform_name() { return "Windows"; }

const char* dos_shell_fallback() { return "else the system's cmd.exe"; }

const char* dos_manual_place() { return "TARVIK.TXT, beside tarvik.exe in the Windows package"; }

void dos_run_shell(const char* comspec) {
    // COMSPEC, else the system directory's cmd.exe, interactively with no
    // arguments, in the console. The fallback is
    // named in full: a bare "cmd.exe" would be looked for in the program's
    // and the current directory first, where any file of that name would run.
    char command[MAX_PATH * 4];
    char system_shell[MAX_PATH + 16];
    if (!comspec || !*comspec) {
        const UINT n = GetSystemDirectoryA(system_shell, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return;
        std::memcpy(system_shell + n, "\\cmd.exe", sizeof "\\cmd.exe");
        comspec = system_shell;
    }
    const int n = std::strchr(comspec, '"') ? std::snprintf(command, sizeof command, "%s", comspec)
                                            : std::snprintf(command, sizeof command, "\"%s\"", comspec);
    if (n < 0 || static_cast<size_t>(n) >= sizeof command) return;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // The operator's shell talks in the console, not into the log that
    // standard output or error may be redirected to; without a console it
    // has the standard handles.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherited, OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherited, OPEN_EXISTING, 0, nullptr);
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
    }
    PROCESS_INFORMATION child{};
    InterlockedExchange(&in_shell, 1);
    win32_console_restore();
    win32_console_output_drain();  // what was said before the shell comes before it
    if (CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    win32_console_reenter();
    InterlockedExchange(&in_shell, 0);
}

void dos_hold_breaks() {
    AcquireSRWLockExclusive(&break_lock);
    breaks_held = true;
    ReleaseSRWLockExclusive(&break_lock);
}

void dos_release_breaks() {
    AcquireSRWLockExclusive(&break_lock);
    breaks_held = false;
    ReleaseSRWLockExclusive(&break_lock);
    WakeAllConditionVariable(&breaks_let_in);
}

void dos_exit(int code) {
    win32_console_restore();
    win32_console_output_drain();
    ExitProcess(static_cast<UINT>(code & 0xFF));
}
