#include <cstring>

#include "check/check.h"
#include "main/startup.h"
#include "main/usage.h"
#include "platform/dos_process.h"

int main(int argc, char** argv) {
    dos_set_args(argc, argv);
    // Only these exact single arguments act; any other command line is
    // ignored, as a batch file may pass anything.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) tarvik_help(dos_program_path());
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) tarvik_version();
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) tarvik_check(dos_program_path());
    tarvik_run(dos_program_path());
}
