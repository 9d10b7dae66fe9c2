// The switch list of the settings table as the operator reads it, each line
// ending in CR LF (before the console adds its own CR).
#pragma once

inline const char* const kSettingsSwitchList =
    "  /errorlevel=<errlevel> Errorlevel to exit with\r\n"
    "  /description=<text>    Description of function\r\n"
    "  /key=<key>             Key forcing an exit at specified errorlevel\r\n"
    "  /scancode=<scancode>   Scan code for key\r\n"
    "  /semaphore=<file>      File to wait for\r\n"
    "  /[no]deletesemaphore   If semaphore file should be deleted\r\n"
    "  /waittime=<seconds>    Seconds to wait before exiting\r\n"
    "  /sincetime=<seconds>   Seconds to wait since file where created before exiting\r\n"
    "  /ifnotexist=<file>     File that may not exist\r\n";
