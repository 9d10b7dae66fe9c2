// A small program for the Windows host tests of the process services.
//   process_probe_win32 shell FILE          as COMSPEC: writes its command line to FILE
//   process_probe_win32                     (planted as a shell) writes planted.txt in the current directory
//   process_probe_win32 exit CODE           ends by dos_exit(CODE)
//   process_probe_win32 breaks HOW FILE     HOW: open, held or released; FILE
//                                           appears once breaks are HOW
// With HOW held the program exits with 7 after a while, unless a break ends it
// first; with released it holds the breaks, lets them in again once FILE.go
// appears, and exits with 9 after a while; with open it exits with 8 after a
// while.
//   process_probe_win32 stuck CODE FILE     hands the worker a job that waits
//                                           for ever in a read, writes FILE
//                                           once the job has begun, and ends
//                                           by dos_exit(CODE)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_process.h"
#include "platform/dos_worker.h"

namespace {

void touch(const char* path, const char* text) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return;
    std::fputs(text, f);
    std::fclose(f);
}

bool exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool begun = false;

void job_begun(void*) { begun = true; }

// A read of a pipe whose writer never writes: a wait in the kernel.
void read_for_ever(void*) {
    dos_worker_note(job_begun, nullptr, 0);
    HANDLE reader, writer;
    if (!CreatePipe(&reader, &writer, nullptr, 0)) return;
    char c;
    DWORD n;
    ReadFile(reader, &c, 1, &n, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        touch("planted.txt", GetCommandLineA());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "shell") == 0) {
        touch(argv[2], GetCommandLineA());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0) dos_exit(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "stuck") == 0) {
        if (dos_worker_post(read_for_ever, nullptr, 0) != 0) return 2;
        while (!begun)
            if (dos_worker_wait(100) == 1) return 3;
        touch(argv[3], "stuck");
        dos_exit(std::atoi(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "breaks") == 0) {
        dos_set_args(argc, argv);
        const char* how = argv[2];
        char go[MAX_PATH];
        std::snprintf(go, sizeof go, "%s.go", argv[3]);
        if (std::strcmp(how, "open") != 0) dos_hold_breaks();
        touch(argv[3], how);
        if (std::strcmp(how, "released") == 0) {
            while (!exists(go)) Sleep(20);
            dos_release_breaks();
        }
        Sleep(5000);
        dos_exit(std::strcmp(how, "held") == 0 ? 7 : std::strcmp(how, "released") == 0 ? 9 : 8);
    }
    return 2;
}
