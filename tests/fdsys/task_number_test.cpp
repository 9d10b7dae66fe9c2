/*
 * Checks that TASK's text becomes a signed 16-bit number, and that the first call's result holds
 * until a reset. The fixture resets around each test, so no number leaks into the next.
 */
#include "fdsys/task_number.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace {

class TaskNumberTest : public ::testing::Test {
  protected:
    void SetUp() override { task_number_reset(); }
    void TearDown() override { task_number_reset(); }
    scratch::Env task{"TASK"};
};

TEST_F(TaskNumberTest, DecimalTextWithSixteenBitWrap) {
    // Values wrap modulo 65536: 123456789 leaves 52501, which is -13035 as int16_t; 10 to the 20th
    // is a multiple of 65536, so the last row leaves 7.
    const struct {
        const char* value;  // null: TASK not set
        int16_t number;
    } cases[] = {
        {nullptr, 0},
        {"3", 3},
        {" 12a", 12},
        {"\t\n\v\f\r 5", 5},
        {"abc", 0},
        {"", 0},
        {"-2", -2},
        {"+7", 7},
        {"--1", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"1 2", 1},
        {"32767", 32767},
        {"32768", -32768},
        {"65535", -1},
        {"65537", 1},
        {"70000", 4464},
        {"-65536", 0},
        {"123456789", -13035},
        {"100000000000000000007", 7},
    };
    for (const auto& c : cases) {
        if (c.value)
            task.set(c.value);
        else
            task.unset();
        // Without this, later rows would get the first row's 0.
        task_number_reset();
        EXPECT_EQ(c.number, task_number()) << (c.value ? c.value : "(not set)");
    }
}

TEST_F(TaskNumberTest, FirstCallDecidesForTheRun) {
    task.set("3");
    EXPECT_EQ(3, task_number());
    task.set("5");
    EXPECT_EQ(3, task_number());
    task.unset();
    EXPECT_EQ(3, task_number());
    // Only now is TASK read again; unset, it gives 0.
    task_number_reset();
    EXPECT_EQ(0, task_number());
}

}  // namespace
