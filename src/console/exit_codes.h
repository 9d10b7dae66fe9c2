// The exit codes that the program itself ends with. A script keeps them free
// of its own errorlevels; events, keys and semaphores end with the errorlevel
// they name (the script sees its low 8 bits).
#pragma once

enum ExitCode {
    EXIT_DONE = 0,               // --help, --version; a check whose start-up succeeds
    EXIT_SETTINGS_REJECTED = 1,  // a line of the settings file is refused
    EXIT_STARTUP_FAILED = 2,     // a file the program needs can't be read, or the event file is held at the firing
    EXIT_ALT_Q = 10,             // the operator's Alt-Q
};

// The errorlevel that the "Next event" line shows when no event is
// scheduled: Alt-Q's, the one way out left to the operator.
enum { ERRORLEVEL_NOTHING_SCHEDULED = EXIT_ALT_Q };
