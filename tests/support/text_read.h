// A text file read through the platform's text stream, as the settings
// reader reads it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/common/dos_text.h"

// Every character up to the end of the file.
inline std::string read_all(DosTextFile* f) {
    std::string out;
    for (int c; (c = dos_text_getc(f)) >= 0;) {
        EXPECT_LE(c, 255);
        out += static_cast<char>(c);
    }
    EXPECT_EQ(dos_text_getc(f), -1) << "the end stays the end";
    return out;
}
