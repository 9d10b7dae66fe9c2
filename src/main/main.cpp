#include "main/startup.h"
#include "platform/dos_process.h"

int main(int argc, char** argv) {
    dos_set_args(argc, argv);
    tarvik_run(dos_program_path());
}
