// The steps of tarvik --check on the FD files: the system file and the
// event file.
#pragma once
#include <cstdint>

#include "check/check_warnings.h"

// 0, or the exit code of the waiting program after its reason is reported;
// `enhanced_keyboard` tells whether SETUP.FD selects the enhanced keyboard.
int check_system_file(bool* enhanced_keyboard);
// The exit the start-up schedules from the event file.
struct CheckSchedule {
    uint32_t due;
    int32_t event;
    uint8_t errorlevel;
    bool markable;  // false: the event file may not be written, and the mark fails
};
int check_event_file(uint32_t now, CheckWarnings* warnings, CheckSchedule* next);
