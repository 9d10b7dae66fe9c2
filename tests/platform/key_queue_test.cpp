// The keyboard buffer that every keyboard fills: keys in the order they
// came, each with its word for the standard and the enhanced functions.
#include "platform/common/keyboard_queue.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyQueue, KeysComeInOrderAndPeekLeavesThem) {
    KeyQueue q{};
    uint16_t w = 0;
    EXPECT_FALSE(key_queue_get(&q, true, false, &w));
    ASSERT_TRUE(key_queue_put(&q, 0x1E61, 0x1E61));
    ASSERT_TRUE(key_queue_put(&q, 0x2500, 0x2500));
    EXPECT_TRUE(key_queue_get(&q, true, false, &w));
    EXPECT_EQ(w, 0x1E61);
    EXPECT_TRUE(key_queue_get(&q, false, false, &w));
    EXPECT_EQ(w, 0x1E61);
    EXPECT_TRUE(key_queue_get(&q, false, true, &w));
    EXPECT_EQ(w, 0x1E61);
    EXPECT_TRUE(key_queue_get(&q, true, true, &w));
    EXPECT_EQ(w, 0x2500);
    EXPECT_FALSE(key_queue_get(&q, true, false, &w));
}

// The standard functions discard the keys they have no word for, as the
// BIOS does: F11 and Ctrl-Up are gone once a standard peek passed them.
TEST(KeyQueue, StandardFunctionsDiscardEnhancedOnlyKeys) {
    KeyQueue q{};
    uint16_t w = 0;
    key_queue_put(&q, 0, 0x8500);
    key_queue_put(&q, 0, 0x8DE0);
    key_queue_put(&q, 0x4800, 0x48E0);
    EXPECT_TRUE(key_queue_get(&q, true, false, &w));
    EXPECT_EQ(w, 0x8500);
    EXPECT_TRUE(key_queue_get(&q, false, false, &w));
    EXPECT_EQ(w, 0x4800);
    EXPECT_TRUE(key_queue_get(&q, true, false, &w));
    EXPECT_EQ(w, 0x48E0);
    EXPECT_TRUE(key_queue_get(&q, false, true, &w));
    EXPECT_FALSE(key_queue_get(&q, true, false, &w));

    key_queue_put(&q, 0, 0x8600);
    EXPECT_FALSE(key_queue_get(&q, false, false, &w));
    EXPECT_FALSE(key_queue_get(&q, true, false, &w));
}

// The BIOS buffer's 16 words hold 15 keys: of 20 typed, the first 15 stay.
TEST(KeyQueue, HoldsFifteenKeysAsTheBiosBuffer) {
    KeyQueue q{};
    uint16_t w = 0;
    unsigned kept = 0;
    for (uint16_t i = 0; i < 20; ++i)
        if (key_queue_put(&q, static_cast<uint16_t>(0x1E00 + i), static_cast<uint16_t>(0x1E00 + i))) ++kept;
    EXPECT_EQ(kept, 15u);
    for (uint16_t i = 0; i < 15; ++i) {
        ASSERT_TRUE(key_queue_get(&q, false, true, &w));
        EXPECT_EQ(w, 0x1E00 + i);
    }
    EXPECT_FALSE(key_queue_get(&q, false, true, &w));
}

TEST(KeyQueue, FullBufferRefusesNewKeysAndWraps) {
    KeyQueue q{};
    uint16_t w = 0;
    for (unsigned i = 0; i < KEY_QUEUE_SIZE; ++i)
        EXPECT_TRUE(key_queue_put(&q, 0x0231, static_cast<uint16_t>(0x100 + i)));
    EXPECT_FALSE(key_queue_put(&q, 0x0332, 0x0332));
    EXPECT_FALSE(key_queue_put(&q, 0, 0));  // no key has no enhanced word
    for (unsigned i = 0; i < KEY_QUEUE_SIZE / 2; ++i) key_queue_get(&q, true, true, &w);
    for (unsigned i = 0; i < KEY_QUEUE_SIZE / 2; ++i)
        EXPECT_TRUE(key_queue_put(&q, 0x0433, static_cast<uint16_t>(0x200 + i)));
    for (unsigned i = KEY_QUEUE_SIZE / 2; i < KEY_QUEUE_SIZE; ++i) {
        ASSERT_TRUE(key_queue_get(&q, true, true, &w));
        EXPECT_EQ(w, 0x100 + i);
    }
    for (unsigned i = 0; i < KEY_QUEUE_SIZE / 2; ++i) {
        ASSERT_TRUE(key_queue_get(&q, true, true, &w));
        EXPECT_EQ(w, 0x200 + i);
    }
    EXPECT_FALSE(key_queue_get(&q, true, true, &w));
}

}  // namespace
