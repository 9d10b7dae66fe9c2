/*
 * Answers a person at the command line: each public function formats its text in fixed local
 * buffers, writes it through one small helper and ends the process with EXIT_DONE, so control does
 * not come back to the caller. The help goes out in four pieces, in the order they appear on the
 * screen.
 */
#include "main/usage.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/exit_codes.h"
#include "main/version.h"
#include "platform/dos_console.h"
#include "platform/dos_process.h"
#include "settings/settings.h"

namespace {

// Writes exactly the characters before the terminating zero and adds no line end, so each text
// brings its own newlines.
void say(const char* text) { dos_char_output(text, static_cast<unsigned>(std::strlen(text))); }

}  // namespace

void tarvik_help(const char* program_path) {
    char settings[128];
    // When no settings name can be made, a question mark takes its place and the rest of the help
    // still prints.
    if (settings_file_name(program_path, settings, sizeof settings) != 0) std::snprintf(settings, sizeof settings, "?");
    char shown[CON_PLAIN_SIZE];  // the path is data: no control bytes reach the terminal
    char head[1024];
    std::snprintf(head, sizeof head,
                  "tarvik %s - waits for the next event of an FD task and exits with its errorlevel\n\n"
                  "Usage: tarvik            wait; run by the task's batch or shell script\n"
                  "       tarvik --check    read the set-up as the waiting program would, and report on it\n"
                  "       tarvik --help     this text\n"
                  "       tarvik --version  the version and the platform\n"
                  "Any other command line is ignored: the program waits.\n\n"
                  "Settings file: %s\n"
                  "  the program's path with the extension .CFG: one exit entry (key or semaphore) per line\n\n",
                  TARVIK_VERSION, con_plain(settings, shown, sizeof shown));
    say(head);
    // snprintf cuts what does not fit: with its value filled in, this text has room for 1023
    // characters, and anything beyond would be lost silently.
    char environment[1024];
    std::snprintf(environment, sizeof environment,
                  "Environment:\n"
                  "  FD                 the FD directory that holds SETUP.FD (else the current directory)\n"
                  "  TASK               the task number: EVENT<task>.FD, FDXIT<task>.*; not set: 0\n"
                  "  VIDEO              DOS or ANSI: standard output; BIOS (default) or INT29: the terminal\n"
                  "  COMSPEC            the shell that Alt-Z starts (%s)\n"
                  "  TARVIK_DRIVE_<L>   the directory that stands for drive letter L (POSIX)\n"
                  "  TARVIK_CLOCK=off   leaves out the running clock line (for logs)\n\n",
                  dos_shell_fallback());
    say(environment);
    // Nothing is filled in here, so the text skips snprintf and a percent sign would print as it
    // stands.
    say("Exit codes:\n"
        "  1    a settings line rejected, or no memory for it\n"
        "  2    a file can't be opened, held or validated (settings, SETUP.FD, event file)\n"
        "  10   Alt-Q\n"
        "  n    the errorlevel of the event, bound key or semaphore (a script sees the low 8 bits)\n\n"
        "Keys while waiting: Alt-K lists the bound keys, Alt-Z starts a shell, Alt-Q quits.\n");
    char manual[160];
    std::snprintf(manual, sizeof manual, "Manual page: %s\n", dos_manual_place());
    say(manual);
    dos_exit(EXIT_DONE);
}

void tarvik_version() {
    char line[128];
    std::snprintf(line, sizeof line, "tarvik %s (%s)\n", TARVIK_VERSION, dos_platform_name());
    say(line);
    dos_exit(EXIT_DONE);
}
