// The hidden name of a take: what it carries comes back whole, and a name
// made by anyone else gives nothing back outside its directory or under a
// name that a search would never report.
#include "platform/common/taken_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const TakenTaker kTaker{'p', 0x1a2b3c4du, 4194303u, 0xdeadbeefu};

std::string made(const TakenTaker& t, uint64_t nonce, const std::string& original) {
    char out[TAKEN_NAME_MAX + 1];
    return taken_name_make(t, nonce, original.c_str(), out) ? std::string(out) : std::string("(refused)");
}

TEST(TakenName, CarriesTheNameTheMachineAndTheProcessThroughTheRoundTrip) {
    const std::string longest(TAKEN_ORIGINAL_MAX, 'L');
    const struct {
        TakenTaker taker;
        uint64_t nonce;
        std::string original;
    } cases[] = {
        {kTaker, 0x0123456789abull, "FDXIT1.5"},
        {{'w', 0, 0, 0}, 0, "done.flg"},
        {{'p', 0xffffffffu, 0xffffffffu, 0xffffffffu}, 0xffffffffffffull, "a-b-c.-1"},  // '-' in the name
        {kTaker, 0xfff0123456789abull, "Long Name.sem"},                                // only 48 bits kept
        {kTaker, 1, "M\xc3\x9cLL.FLG"},                                                 // UTF-8 stays bytes
        {kTaker, 2, longest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.original);
        const std::string name = made(c.taker, c.nonce, c.original);
        EXPECT_EQ(name.size(), TAKEN_OVERHEAD + c.original.size());
        EXPECT_LE(name.size(), static_cast<size_t>(TAKEN_NAME_MAX));
        EXPECT_TRUE(taken_name_prefixed(name.c_str()));
        TakenName back;
        ASSERT_TRUE(taken_name_parse(name.c_str(), &back)) << name;
        EXPECT_EQ(back.taker.kind, c.taker.kind);
        EXPECT_EQ(back.taker.machine, c.taker.machine);
        EXPECT_EQ(back.taker.process, c.taker.process);
        EXPECT_EQ(back.taker.start, c.taker.start);
        EXPECT_EQ(back.nonce, c.nonce & 0xffffffffffffull);
        EXPECT_EQ(back.original, c.original);
    }
    EXPECT_EQ(made(kTaker, 0x0123456789abull, "FDXIT1.5"),
              ".tarvik-taken-p1a2b3c4d-003fffff-deadbeef-0123456789ab-FDXIT1.5");
}

TEST(TakenName, ANameThatCantBeGivenBackIsNotCarried) {
    for (const std::string& original :
         {std::string(), std::string(TAKEN_ORIGINAL_MAX + 1, 'L'), std::string(".hidden"), std::string("."),
          std::string(".."), std::string("a/b"), std::string("a\\b"), std::string("C:x"), std::string("FDXIT1.5\n"),
          std::string("\x1b[2J"), std::string("a\x7f"), std::string(".tarvik-taken-p1-1")}) {
        SCOPED_TRACE(original);
        EXPECT_FALSE(taken_original_allowed(original.c_str()));
        EXPECT_EQ(made(kTaker, 1, original), "(refused)");
    }
    EXPECT_EQ(made({'x', 1, 2, 3}, 1, "FDXIT1.5"), "(refused)");  // no such kind of taker
}

TEST(TakenName, HostileHiddenNamesGiveNothingBack) {
    const std::string good = made(kTaker, 0x0123456789abull, "FDXIT1.5");
    const std::string head = good.substr(0, TAKEN_OVERHEAD);  // up to the original
    const std::string cases[] = {
        // Names that would lead elsewhere or not be reported again.
        head + "../../etc/passwd",
        head + "..",
        head + ".",
        head + "sub/FDXIT1.5",
        head + "..\\..\\victim",
        head + "C:\\FDXIT1.5",
        head + "FDXIT1.5:stream",
        head + "FDXIT1.5\x1b]0;owned\x07",
        head + "FDXIT1.5\nEvent 3",
        head + ".profile",
        head + std::string(TAKEN_ORIGINAL_MAX + 1, 'L'),
        head,  // no original at all
        // Fields out of shape.
        ".tarvik-taken-p123-1",  // the older format carries no original
        ".tarvik-taken-x1a2b3c4d-003fffff-deadbeef-0123456789ab-FDXIT1.5",
        ".tarvik-taken-p1A2B3C4D-003fffff-deadbeef-0123456789ab-FDXIT1.5",  // upper-case digits
        ".tarvik-taken-p1a2b3c4-d003fffff-deadbeef-0123456789ab-FDXIT1.5",
        ".tarvik-taken-p1a2b3c4d-003fffff-deadbeef-0123456789a-FDXIT1.5",
        ".tarvik-taken-p1a2b3c4d_003fffff-deadbeef-0123456789ab-FDXIT1.5",
        ".tarvik-taken-p1a2b3c4d-003fffff-deadbeef-0123456789abFDXIT1.5",
        ".tarvik-taken-p1a2b3c4d-003fffff-deadbeef-0123456789ab",
        ".tarvik-taken-p1a2b3c4d-003fffff-deadbee",
        ".tarvik-taken-",
        "tarvik-taken-p1a2b3c4d-003fffff-deadbeef-0123456789ab-FDXIT1.5",
    };
    for (const auto& name : cases) {
        SCOPED_TRACE(name);
        TakenName back;
        EXPECT_FALSE(taken_name_parse(name.c_str(), &back));
    }
    TakenName back;
    EXPECT_TRUE(taken_name_parse(good.c_str(), &back));  // the same head with a name it can carry
}

TEST(TakenName, EveryTakesNameStartsAlike) {
    EXPECT_TRUE(taken_name_prefixed(".tarvik-taken-p123-1"));  // left by an older version
    EXPECT_TRUE(taken_name_prefixed(".tarvik-taken-w1a2b3c4d-"));
    EXPECT_FALSE(taken_name_prefixed(".tarvik-take"));
    EXPECT_FALSE(taken_name_prefixed("FDXIT1.5"));
    EXPECT_FALSE(taken_name_prefixed(".TARVIK-TAKEN-p1"));
}

TEST(TakenName, TheHashIsFnv1a) {
    EXPECT_EQ(taken_hash("", 0), 2166136261u);
    EXPECT_EQ(taken_hash("a", 1), 0xe40c292cu);
    EXPECT_EQ(taken_hash("foobar", 6), 0xbf9cf968u);
    EXPECT_EQ(taken_hash("bar", 3, taken_hash("foo", 3)), taken_hash("foobar", 6));
}

}  // namespace
