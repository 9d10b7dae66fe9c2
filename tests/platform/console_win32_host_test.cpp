// DOS character output on Windows: standard output gets the bytes exactly
// and in order, a slow reader loses nothing, and a device that takes no more
// bytes never holds the program up.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_console.h"
#include "platform/win32/host/console.h"

namespace {

// Standard output is a pipe for the time of a test.
class PipedOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 4096));
        saved = GetStdHandle(STD_OUTPUT_HANDLE);
        ASSERT_TRUE(SetStdHandle(STD_OUTPUT_HANDLE, write_end));
    }
    void TearDown() override {
        SetStdHandle(STD_OUTPUT_HANDLE, saved);
        // Whatever a hanging write left in the pipe goes with it.
        CloseHandle(read_end);
        CloseHandle(write_end);
    }
    // Everything the pipe holds now.
    std::string drain() {
        std::string got;
        for (;;) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return got;
            std::string chunk(waiting, '\0');
            DWORD n = 0;
            if (!ReadFile(read_end, &chunk[0], waiting, &n, nullptr)) return got;
            got.append(chunk, 0, n);
        }
    }

    HANDLE read_end = nullptr, write_end = nullptr, saved = nullptr;
};

TEST_F(PipedOutput, BytesGoOutExactly) {
    const std::string bytes(
        "\r\nNext event\r\r\n\x1A\xFF\x00\x7F"
        "end",
        22);
    dos_char_output(bytes.data(), static_cast<unsigned>(bytes.size()));
    ASSERT_TRUE(win32_console_output_drain());
    EXPECT_EQ(bytes, drain());
}

// Lines written faster than the pipe is read (it holds 4 KiB): each call
// comes back at once, and the reader gets every line, in order, however
// late it reads.
TEST_F(PipedOutput, ASlowReaderLosesNothing) {
    std::string sent;
    for (int i = 0; i < 400; ++i) {
        const std::string text = "\r12:00:" + std::to_string(i) + "  line " + std::to_string(i) + " of the clock\r\n";
        dos_char_output(text.data(), static_cast<unsigned>(text.size()));
        sent += text;
    }
    std::string got;
    for (int i = 0; i < 2000 && got.size() < sent.size(); ++i) {
        got += drain();
        Sleep(1);
    }
    EXPECT_TRUE(win32_console_output_drain());
    got += drain();
    EXPECT_EQ(sent, got);
}

TEST_F(PipedOutput, AWriteThatFindsNoRoomReturnsAndDropsTheRest) {
    // Far more than the pipe and the queue hold, and nobody reads: every
    // call comes back, and the wait at the exit gives up.
    std::string sent;
    for (int i = 0; i < 64; ++i) {
        const std::string text(16 * 1024, static_cast<char>('a' + i % 26));
        dos_char_output(text.data(), static_cast<unsigned>(text.size()));
        sent += text;
    }
    EXPECT_FALSE(win32_console_output_drain(200));
    // What came out is what was sent, whole texts from the start: nothing
    // in between is lost, only the texts after the queue was full.
    std::string got;
    for (int i = 0; i < 200; ++i) {
        got += drain();
        if (win32_console_output_drain(50)) break;
    }
    got += drain();
    EXPECT_LT(got.size(), sent.size());
    EXPECT_EQ(0u, got.size() % (16 * 1024));
    EXPECT_EQ(sent.substr(0, got.size()), got);
    // Once the pipe is read, output goes on.
    dos_char_output("later", 5);
    ASSERT_TRUE(win32_console_output_drain());
    EXPECT_EQ("later", drain());
}

TEST(Win32Screen, HasOnePage) { EXPECT_EQ(0, bios_video_page()); }

}  // namespace
