// The time-slice release on Windows: how long it still waits at a reading of
// the local clock, and the console's keys around it.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/dos_keyboard.h"
#include "platform/dos_process.h"
#include "platform/dos_time.h"
#include "platform/win32/host/idle_wait.h"

namespace {

SYSTEMTIME local(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

TEST(Win32IdleWait, WaitsToJustPastTheNextSecondUntilTheClockShowsAnother) {
    const SYSTEMTIME start = local(2025, 6, 19, 14, 29, 58, 250);
    // (what, the clock now, milliseconds still to wait)
    const struct {
        const char* what;
        SYSTEMTIME now;
        DWORD ms;
    } cases[] = {
        {"at the start", start, 751},
        {"later in the same second", local(2025, 6, 19, 14, 29, 58, 900), 101},
        {"on its last millisecond", local(2025, 6, 19, 14, 29, 58, 999), 2},
        {"moved back within the second", local(2025, 6, 19, 14, 29, 58, 0), 1001},
        {"the next second", local(2025, 6, 19, 14, 29, 59, 0), 0},
        {"a second back", local(2025, 6, 19, 14, 29, 57, 999), 0},
        {"the same second of another minute", local(2025, 6, 19, 14, 30, 58, 250), 0},
        {"of another hour", local(2025, 6, 19, 13, 29, 58, 250), 0},
        {"of another day", local(2025, 6, 20, 14, 29, 58, 250), 0},
        {"of another month", local(2025, 7, 19, 14, 29, 58, 250), 0},
        {"of another year", local(2026, 6, 19, 14, 29, 58, 250), 0},
        {"a reading past the second's milliseconds", local(2025, 6, 19, 14, 29, 58, 1000), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ms, win32_idle_wait_ms(start, c.now)) << c.what;
}

// A key event as a console delivers it for the A key.
INPUT_RECORD key_a(bool down) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = 'A';
    r.Event.KeyEvent.wVirtualScanCode = 0x1E;
    r.Event.KeyEvent.uChar.UnicodeChar = L'a';
    return r;
}

// A key typed while the release waits: the release still ends at the next
// second, and the peek after it finds the key; one that comes after a quiet
// wait is found at the next second's peek.
TEST(Win32IdleWait, AKeyIsFoundAtTheSecondAfterIt) {
    const HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
        if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
        GTEST_SKIP() << "no console";
    }
    uint16_t ax;
    while (!bios_keyboard(BIOS_KEY_PEEK, &ax)) bios_keyboard(BIOS_KEY_READ, &ax);  // the keyboard looks at the console
    const INPUT_RECORD typed[] = {key_a(true), key_a(false)};
    for (int pass = 0; pass < 2; ++pass) {
        DWORD written = 0;
        ASSERT_TRUE(WriteConsoleInputW(console, typed, 2, &written));
        ASSERT_EQ(2u, written);
        const uint32_t before = dos_time_now();
        dos_release_time_slice();
        EXPECT_EQ(before + 1, dos_time_now()) << "pass " << pass;
        ASSERT_FALSE(bios_keyboard(BIOS_KEY_PEEK, &ax)) << "pass " << pass;
        EXPECT_EQ(0x1E61, ax);
        bios_keyboard(BIOS_KEY_READ, &ax);
        // A quiet second between the keys.
        dos_release_time_slice();
        EXPECT_TRUE(bios_keyboard(BIOS_KEY_PEEK, &ax)) << "pass " << pass << " key " << std::hex << ax;
    }
    CloseHandle(console);
}

}  // namespace
