// DOS character output on Windows: standard output gets the bytes exactly,
// and a device that takes no more bytes never holds the program up.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_console.h"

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
    EXPECT_EQ(bytes, drain());
}

TEST_F(PipedOutput, AWriteThatFindsNoRoomReturnsAndDropsTheRest) {
    // Far more than the pipe holds, and nobody reads: the call comes back.
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    dos_char_output(big.data(), static_cast<unsigned>(big.size()));
    // So does the next one, while the first still hangs.
    dos_char_output("next\r\n", 6);
    const std::string got = drain();
    EXPECT_LT(got.size(), big.size());
    EXPECT_EQ(big.substr(0, got.size()), got);
    // Once the pipe is read, output goes on; what came meanwhile is lost.
    std::string later;
    for (int i = 0; i < 100 && later.find("later") == std::string::npos; ++i) {
        dos_char_output("later", 5);
        Sleep(10);
        later += drain();
    }
    EXPECT_NE(std::string::npos, later.find("later"));
    EXPECT_EQ(std::string::npos, later.find("next"));
}

TEST(Win32Screen, HasOnePage) { EXPECT_EQ(0, bios_video_page()); }

}  // namespace
