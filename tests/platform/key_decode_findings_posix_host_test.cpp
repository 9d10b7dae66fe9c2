// Inputs the fuzzer found that the key decoder mishandled, kept as cases.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/host/key_decode.h"

namespace {

struct Found {
    const char* name;
    std::string bytes;
};

void PrintTo(const Found& f, std::ostream* os) { *os << f.name; }

class KeyDecodeFinding : public ::testing::TestWithParam<Found> {};

// Each is one whole sequence: decoded or dropped, it is used up whole, and
// the decoder stays inside its input and its own tables (the sanitizer
// builds check the latter).
TEST_P(KeyDecodeFinding, UsesTheWholeSequence) {
    const std::string& s = GetParam().bytes;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (bool complete : {false, true}) {
        unsigned used = 0;
        KeyPress key{};
        const int r = key_decode(bytes, static_cast<unsigned>(s.size()), complete, 0x7F, &used, &key);
        EXPECT_TRUE(r == KEY_DECODE_NONE || r == KEY_DECODE_KEY) << r;
        EXPECT_EQ(used, s.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, KeyDecodeFinding,
                         ::testing::Values(
                             // ESC O with more parameters than the decoder keeps: the modifier
                             // was taken from one past the end of its parameter array.
                             Found{"ss3_five_parameters", "\x1bO5;;;;P"},
                             Found{"ss3_many_parameters", "\x1bO5;;;;;;;;;;;;;;;;;;;;;;;;;;;;@"}),
                         [](const ::testing::TestParamInfo<Found>& p) { return std::string(p.param.name); });

}  // namespace
