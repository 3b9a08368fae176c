#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "foundation/process_messages.h"
#include "foundation/wait.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using Clock = std::chrono::steady_clock;

class WaitMsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        previous_ = SetProcessMessagesHook([this] { ++calls_; });
    }
    void TearDown() override { SetProcessMessagesHook(previous_); }

    // Milliseconds the wait took.
    static double TimedWait(std::int64_t ms, bool longSleep, bool processMessages) {
        const Clock::time_point start = Clock::now();
        WaitMs(ms, longSleep, processMessages);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    int calls_ = 0;
    std::function<void()> previous_;
};

TEST_F(WaitMsTest, WaitsAtLeastTheTimeAndLetsMessagesRunOnlyForLongWaits) {
    const struct {
        std::int64_t ms;
        bool longSleep;
        bool processMessages;
        int minCalls;
        int maxCalls;
    } cases[] = {
        {-5, false, true, 0, 0},  // nothing to wait for
        {0, false, true, 0, 0},    {1, false, false, 0, 0},  {2, false, false, 0, 0},
        {7, false, false, 0, 0},   {30, false, false, 0, 0}, {150, false, false, 0, 0},
        {600, false, true, 1, 3},   // messages run while more than 500 ms remain
        {600, false, false, 0, 0},  // not without the flag
        {300, false, true, 0, 0},   // never more than 500 ms left
        {900, true, true, 1, 1},    // one 400 ms step leaves no more than 500 ms
    };
    for (const auto& c : cases) {
        calls_ = 0;
        EXPECT_GE(TimedWait(c.ms, c.longSleep, c.processMessages),
                  static_cast<double>(std::max<std::int64_t>(c.ms, 0)))
            << c.ms;
        EXPECT_GE(calls_, c.minCalls) << c.ms << " long:" << c.longSleep;
        EXPECT_LE(calls_, c.maxCalls) << c.ms << " long:" << c.longSleep;
    }
}

}  // namespace
}  // namespace tavo
