// The real clock and time-slice release together: the release sleeps to just
// past the next whole second, so the wait loop's next read of the time must
// see a new second (else the loop runs one second behind the clock).
#include <gtest/gtest.h>

#include "platform/dos_process.h"
#include "platform/dos_time.h"

TEST(ClockHost, TheReadAfterATimeSliceReleaseSeesTheNextSecond) {
    for (int i = 0; i < 2; ++i) {
        const uint32_t before = dos_time_now();
        dos_release_time_slice();
        EXPECT_EQ(dos_time_now(), before + 1) << "pass " << i;
    }
}
