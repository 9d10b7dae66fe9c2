// Test driver of the keyboard on a terminal: prints the word of each key that
// the BIOS keyboard service gives, one line each, until Alt-Q.
//   key_echo std|enh peek   the standard or enhanced functions, peek then read
//   key_echo std|enh read   the same, waiting in the read
//   key_echo std|enh probe  three peeks and a read, for a process without a terminal
//   key_echo                the command interpreter that Alt-Z runs: reads a line
// "ready" follows the first keyboard call; Alt-Z runs this program as the
// interpreter and prints "back" after it. The interpreter's standard handles
// are the terminal, so it reports on the driver's output, which it inherits
// as REPORT_FD; its first line says whether all three are the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/dos_keyboard.h"
#include "platform/dos_process.h"

namespace {

enum { REPORT_FD = 9 };

void say(const char* text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

void report(const char* text) {
    char line[128];
    const int n = snprintf(line, sizeof line, "%s\n", text);
    if (n > 0 && write(REPORT_FD, line, static_cast<size_t>(n)) < 0) say(text);
}

void say_word(const char* prefix, uint16_t word) {
    char line[32];
    snprintf(line, sizeof line, "%s%04x", prefix, word);
    say(line);
}

// The interpreter: one line from the terminal in the modes it was left in.
int shell() {
    report(isatty(0) && isatty(1) && isatty(2) ? "shell" : "shell without the terminal");
    const int fd = open("/dev/tty", O_RDONLY);
    char line[64] = {};
    const ssize_t n = fd < 0 ? -1 : read(fd, line, sizeof line - 1);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    char text[96];
    snprintf(text, sizeof text, "shell %s", n > 0 ? line : "(nothing)");
    report(text);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    dos_set_args(argc, argv);
    if (argc < 3) return shell();
    dup2(STDOUT_FILENO, REPORT_FD);
    const bool enhanced = strcmp(argv[1], "enh") == 0;
    const uint8_t peek = enhanced ? BIOS_KEY_PEEK_ENHANCED : BIOS_KEY_PEEK;
    const uint8_t read_key = enhanced ? BIOS_KEY_READ_ENHANCED : BIOS_KEY_READ;
    const char* mode = argv[2];
    uint16_t ax = 0;

    if (strcmp(mode, "probe") == 0) {
        for (int i = 0; i < 3; ++i) {
            const bool empty = bios_keyboard(peek, &ax);
            say_word(empty ? "peek empty " : "peek key ", ax);
        }
        bios_keyboard(read_key, &ax);
        say_word("read ", ax);
        dos_exit(0);
    }

    const bool blocking = strcmp(mode, "read") == 0;
    bool have_key = !bios_keyboard(peek, &ax);
    say("ready");
    for (;;) {
        if (!blocking && !have_key) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            have_key = !bios_keyboard(peek, &ax);
            continue;
        }
        bios_keyboard(read_key, &ax);
        have_key = false;
        say_word("", ax);
        if (ax == 0x1000) dos_exit(0);
        if (ax == 0) dos_exit(3);  // a read that found no terminal
        if (ax == 0x2C00) {
            dos_run_shell(dos_program_path());
            say("back");
        }
    }
}
