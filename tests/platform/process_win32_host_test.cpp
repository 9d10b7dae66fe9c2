// The Windows process services: the program's path, the shell of Alt-Z,
// breaks held while an exit is taken, and the exit code.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_process.h"
#include "support/scratch_dir.h"

namespace {

std::string probe_path() {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, n);
    return path.substr(0, path.find_last_of('\\') + 1) + PROCESS_PROBE_PATH;
}

// Starts the probe in a process group of its own (so that a break sent to it
// reaches nobody else); its exit code, or -1 when it could not start.
struct Probe {
    PROCESS_INFORMATION child{};
    bool started = false;

    explicit Probe(const std::string& args) {
        std::string command = "\"" + probe_path() + "\" " + args;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                 nullptr, &startup, &child) != 0;
    }
    ~Probe() {
        if (!started) return;
        if (WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(child.hProcess, 1);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
    }
    DWORD exit_code() {
        WaitForSingleObject(child.hProcess, 30000);
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        return code;
    }
};

bool wait_for(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

TEST(Win32Process, ProgramPathIsTheModulesFullPath) {
    dos_set_args(0, nullptr);
    char self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    EXPECT_STREQ(self, dos_program_path());
    EXPECT_EQ(':', dos_program_path()[1]);
}

TEST(Win32Process, NoDialogBoxWaitsForAnAnswer) {
    // A missing disk fails the access; a crash ends the process with its code.
    dos_set_args(0, nullptr);
    const UINT wanted = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
    EXPECT_EQ(GetErrorMode() & wanted, wanted);
}

TEST(Win32Process, ExitGivesTheLowEightBits) {
    for (const auto& c : {std::pair<int, DWORD>{300, 44}, {10, 10}, {0, 0}, {-1, 255}}) {
        SCOPED_TRACE(c.first);
        Probe probe("exit " + std::to_string(c.first));
        ASSERT_TRUE(probe.started);
        EXPECT_EQ(c.second, probe.exit_code());
    }
}

TEST(Win32Process, AWorkersJobWaitingInTheKernelDoesNotHoldUpTheExit) {
    // Its thread in a read that never completes: ExitProcess ends it, and
    // the process, at once. (A read a network redirector holds is ended
    // by the redirector's cancel; wine has none to try.)
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string flag = dir / "stuck.flag";
    Probe probe("stuck 12 \"" + flag + "\"");
    ASSERT_TRUE(probe.started);
    ASSERT_TRUE(wait_for(flag));
    const ULONGLONG begun = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(probe.child.hProcess, 10000), WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount64() - begun, 2000u);
    EXPECT_EQ(probe.exit_code(), 12u);
}

TEST(Win32Process, TheShellRunsAndIsWaitedFor) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    const std::string out = dir / "shell.txt";
    // A COMSPEC with its own quotes is the whole command line.
    dos_run_shell(("\"" + probe_path() + "\" shell " + out).c_str());
    EXPECT_TRUE(dir.exists("shell.txt"));  // written before dos_run_shell returned
    EXPECT_NE(std::string::npos, dir.read("shell.txt").find(" shell "));
    // A name that runs nothing runs nothing, and comes back.
    dos_run_shell((dir / "no-such-shell.exe").c_str());
    EXPECT_FALSE(dir.exists("no-such-shell.exe"));
}

// Types `text` into this process's console, when it has one: the shell of
// Alt-Z reads the console, not standard input.
void type_into_console(const char* text) {
    const HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return;
    for (const char* p = text; *p; ++p) {
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.uChar.AsciiChar = *p;
            keys[i].Event.KeyEvent.wVirtualKeyCode = *p == '\r' ? VK_RETURN : static_cast<WORD>(LOBYTE(VkKeyScanA(*p)));
        }
        DWORD written = 0;
        WriteConsoleInputA(in, keys, 2, &written);
    }
    CloseHandle(in);
}

// Without COMSPEC the system's own cmd.exe runs: one planted in the current
// directory is not looked at. The shell reads an empty input (or, in a
// console, "exit"), so it ends.
TEST(Win32Process, WithoutComspecThePlantedShellDoesNotRun) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(CopyFileA(probe_path().c_str(), (dir / "cmd.exe").c_str(), FALSE));
    char before[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE empty =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, empty);
    type_into_console("exit\r");
    dos_run_shell(nullptr);
    SetStdHandle(STD_INPUT_HANDLE, input);
    CloseHandle(empty);
    SetCurrentDirectoryA(before);
    EXPECT_FALSE(dir.exists("planted.txt"));
}

TEST(Win32Process, BreaksWaitWhileHeldAndEndTheProcessOtherwise) {
    scratch::Dir dir;
    ASSERT_TRUE(dir.ok());
    struct Case {
        const char* how;
        DWORD code;  // the exit code after a break
    };
    const Case cases[] = {
        {"open", STATUS_CONTROL_C_EXIT},      // the break ends the program at once
        {"held", 7},                          // the program's own exit comes first
        {"released", STATUS_CONTROL_C_EXIT},  // the break waited, and takes effect on release
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string ready = dir / c.how;
        Probe probe(std::string("breaks ") + c.how + " " + ready);
        ASSERT_TRUE(probe.started);
        ASSERT_TRUE(wait_for(ready));
        if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, probe.child.dwProcessId))
            GTEST_SKIP() << "no console to send a break through (error " << GetLastError() << ")";
        if (std::string(c.how) == "open" && WaitForSingleObject(probe.child.hProcess, 3000) == WAIT_TIMEOUT)
            GTEST_SKIP() << "the console delivers no break to the process here";
        if (std::string(c.how) == "released") {
            Sleep(200);  // the break is in, and waits
            ASSERT_TRUE(dir.write(std::string(c.how) + ".go"));
        }
        EXPECT_EQ(c.code, probe.exit_code());
    }
}

}  // namespace
