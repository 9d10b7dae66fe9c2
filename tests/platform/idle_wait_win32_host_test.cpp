// The time-slice release on Windows: how long it still waits at a reading of
// the local clock, and the console's keys around it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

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

// The console's input, where the test has a console (the caller closes it).
HANDLE console_input() {
    const HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode;
    if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) return console;
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    return nullptr;
}

void type_a(HANDLE console) {
    const INPUT_RECORD typed[] = {key_a(true), key_a(false)};
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(console, typed, 2, &written));
    ASSERT_EQ(2u, written);
}

class ConsoleIdle : public ::testing::Test {
  protected:
    void SetUp() override {
        console = console_input();
        if (console) return;
        // The suite's run on a pseudo-terminal, which wine makes the console, must find it.
        ASSERT_EQ(nullptr, std::getenv("TARVIK_TEST_CONSOLE")) << "no console";
        GTEST_SKIP() << "no console";
    }
    void TearDown() override {
        if (console) CloseHandle(console);
    }
    HANDLE console = nullptr;
};

// Input before the second ends the watch, not the wait; without input the
// wait says so; either way it ends in the next second. Told to the keyboard
// as the release does where keys wake the wait (not under wine), the peek
// after it finds the key.
TEST_F(ConsoleIdle, TheWaitEndsAtTheNextSecondAndTellsOfInput) {
    uint16_t ax;
    while (!bios_keyboard(BIOS_KEY_PEEK, &ax)) bios_keyboard(BIOS_KEY_READ, &ax);  // what the terminal sent
    for (const bool typed : {true, false, true}) {
        if (typed) type_a(console);
        const uint32_t before = dos_time_now();
        const bool seen = win32_idle_wait(console);
        win32_keyboard_idle_seen(seen);
        EXPECT_EQ(typed, seen) << typed;
        EXPECT_EQ(before + 1, dos_time_now()) << typed;
        EXPECT_EQ(!typed, bios_keyboard(BIOS_KEY_PEEK, &ax)) << typed;
        if (typed) {
            EXPECT_EQ(0x1E61, ax);
            bios_keyboard(BIOS_KEY_READ, &ax);
        }
    }
}

// A key typed before a release is found by the peek after it, and the one
// typed after a quiet second by the next second's peek.
TEST_F(ConsoleIdle, AKeyIsFoundAtTheSecondAfterIt) {
    uint16_t ax;
    while (!bios_keyboard(BIOS_KEY_PEEK, &ax)) bios_keyboard(BIOS_KEY_READ, &ax);  // the keyboard looks at the console
    for (int pass = 0; pass < 2; ++pass) {
        type_a(console);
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
}

// Of 20 keys in the console at once the buffer keeps the first 15, as the
// BIOS's does: the rest are dropped, not left for later.
TEST_F(ConsoleIdle, ABurstKeepsTheFirstFifteenKeys) {
    uint16_t ax;
    while (!bios_keyboard(BIOS_KEY_PEEK, &ax)) bios_keyboard(BIOS_KEY_READ, &ax);
    const char letters[] = "abcdefghijklmnopqrst";
    const WORD scans[] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24,
                          0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14};
    INPUT_RECORD typed[40];
    for (int i = 0; i < 20; ++i) {
        for (int up = 0; up < 2; ++up) {
            INPUT_RECORD r = key_a(up == 0);
            r.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>('A' + i);
            r.Event.KeyEvent.wVirtualScanCode = scans[i];
            r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(letters[i]);
            typed[2 * i + up] = r;
        }
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(console, typed, 40, &written));
    ASSERT_EQ(40u, written);
    for (int i = 0; i < 15; ++i) {
        ASSERT_FALSE(bios_keyboard(BIOS_KEY_PEEK, &ax)) << "key " << i;
        EXPECT_EQ(scans[i] << 8 | static_cast<unsigned char>(letters[i]), ax) << "key " << i;
        bios_keyboard(BIOS_KEY_READ, &ax);
    }
    EXPECT_TRUE(bios_keyboard(BIOS_KEY_PEEK, &ax)) << std::hex << ax;
}

}  // namespace
