// The wait window's model: what it shows for each display type, when it shows itself, what
// it logs and when it lets messages run, drawn on a recording view with a test clock.
#include "foundation/wait_window.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/process_messages.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class RecordingView : public WaitWindowView {
  public:
    void ShowWindow() override { visible = true; }
    void HideWindow() override { visible = false; }
    bool IsWindowVisible() const override { return visible; }
    void Render(const WaitDisplay& display) override {
        shown = display;
        ++renders;
    }
    void SetBusyCursor(bool b) override { busy = b; }

    bool visible = false;
    bool busy = false;
    int renders = 0;
    WaitDisplay shown;
};

// Fixture that gives every test a fresh foundation state, a log file inside a private temporary
// root, a counter for each time the window lets messages run, and the recording view attached
// before any Start.
class WaitWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        AppInfo.ProgramName = "tavosetup";
        AppInfo.LogToFile = true;
        AppInfo.LogFilePath = root_.At("run.log");
        // The hook counts every message run the window allows, so the tests can check how often
        // the window yields.
        SetProcessMessagesHook([this] { ++messageRuns_; });
        window_.AttachView(&view_);
    }
    void TearDown() override {
        // The hook's lambda captures this, so it is cleared before the fixture is destroyed;
        // otherwise a later message run would call into a dead fixture.
        SetProcessMessagesHook({});
        test::ResetFoundationState();
    }
    std::string Log() const { return test::ReadFile(AppInfo.LogFilePath); }

    test::TempRoot root_;
    // The clock starts at 100 s rather than zero and only moves when a test advances it. The
    // window reads time through the lambda below, so every interval in these tests is exact.
    Clock::time_point now_ = Clock::time_point(100s);
    TWaitWindow window_{[this] { return now_; }};
    RecordingView view_;
    int messageRuns_ = 0;
};

TEST_F(WaitWindowTest, StartLogsShowsTheMessageAndLetsMessagesRunOnce) {
    // The last flag adds the cancel button and is logged as "Cancelbutton:1". kWaitValueLabel is
    // logged as "typ:2".
    window_.Start("Lade %a|Datei & Co", kWaitValueLabel, false, false, true);
    EXPECT_NE(Log().find("wartenform.start:Lade %a|Datei & Co typ:2 Cancelbutton:1"),
              std::string::npos)
        << Log();
    EXPECT_TRUE(view_.visible);
    EXPECT_TRUE(window_.Running());
    EXPECT_EQ(view_.shown.caption, "Lade Datei && Co");  // placeholder filled, "&" literal
    EXPECT_TRUE(view_.shown.cancelVisible);
    EXPECT_FALSE(view_.busy);  // a cancellable operation keeps the normal pointer
    EXPECT_EQ(view_.shown.clientHeight, kWaitHeightWithoutTotal);
    EXPECT_EQ(messageRuns_, 1);

    // A second Start without End reconfigures the running window. Here the fourth flag is set,
    // which shows the total bar and the taller client area.
    window_.Start("Bitte warten...", kWaitBarOnly, false, true, false);
    EXPECT_NE(Log().find("wartenform.start:Bitte warten... typ:0 Cancelbutton:0"),
              std::string::npos);
    EXPECT_TRUE(view_.busy);
    EXPECT_FALSE(view_.shown.cancelVisible);
    EXPECT_TRUE(view_.shown.totalVisible);
    EXPECT_EQ(view_.shown.clientHeight, kWaitHeightWithTotal);
}

// At progress 42.5 every type shows the bar at 43. The value label writes a decimal comma, "42,5".
// The counter label adds "/1" because the counter starts at 1. The clear-label type shows "0"
// until the first progress and then empties the label.
TEST_F(WaitWindowTest, EachDisplayTypeShowsItsLabelAndBar) {
    const struct {
        int type;
        bool labelVisible;
        bool barText;
        const char* labelAtStart;
        const char* labelAfter;  // after progress 42.5
        int bar;
    } cases[] = {
        {kWaitBarOnly, false, false, "", "", 43},
        {kWaitClearLabel, false, true, "0", "", 43},
        {kWaitValueLabel, true, true, "", "42,5", 43},
        {kWaitCounterLabel, true, true, "", "42,5/1", 43},
    };
    for (const auto& c : cases) {
        window_.Start("x", c.type, false, false, false);
        EXPECT_EQ(view_.shown.subLabelVisible, c.labelVisible) << c.type;
        EXPECT_EQ(view_.shown.barTextVisible, c.barText) << c.type;
        EXPECT_EQ(view_.shown.subLabel, c.labelAtStart) << c.type;
        window_.SetProgress(42.5);
        EXPECT_EQ(view_.shown.subLabel, c.labelAfter) << c.type;
        EXPECT_EQ(view_.shown.barPosition, c.bar) << c.type;
    }
}

// The bar shows progress divided by the counter: 80/4 = 20. With counter 0 the label still reads
// "80/0", but the bar divides by 1 and shows 80.
TEST_F(WaitWindowTest, CounterTypeDividesByTheCounterAndByOneForZero) {
    window_.Start("x", kWaitCounterLabel, false, false, false);
    window_.SetCounter(4);
    window_.SetProgress(80);
    EXPECT_EQ(view_.shown.subLabel, "80/4");
    EXPECT_EQ(view_.shown.barPosition, 20);
    window_.SetCounter(0);
    EXPECT_EQ(view_.shown.subLabel, "80/0");
    EXPECT_EQ(view_.shown.barPosition, 80);
}

// Ten steps of 90 ms bring the window to 900 ms after Start, and it stays hidden. Another 101 ms
// reaches 1001 ms, past one second, so the next progress shows it.
TEST_F(WaitWindowTest, AHiddenStartShowsOnlyAfterOneSecondOfProgress) {
    window_.Start("x", kWaitBarOnly, true, false, false);
    EXPECT_FALSE(view_.visible);
    for (int i = 1; i <= 10; ++i) {
        now_ += 90ms;
        window_.SetProgress(i * 10);
    }
    EXPECT_FALSE(view_.visible);  // 900 ms: still hidden
    now_ += 101ms;
    window_.SetProgress(100);
    EXPECT_TRUE(view_.visible);
}

TEST_F(WaitWindowTest, ProgressLetsMessagesRunAtMostEveryQuarterSecond) {
    window_.Start("x", kWaitBarOnly, false, false, false);
    // Start itself lets messages run once, so the count is reset to measure only the progress
    // calls.
    messageRuns_ = 0;
    for (int i = 1; i <= 10; ++i) {
        now_ += 50ms;
        window_.SetProgress(i);
        window_.SetTotal(i);
    }
    // Both SetProgress and SetTotal run at each 50 ms step, yet only two runs happen in 500 ms.
    // The two calls therefore share one quarter-second throttle.
    EXPECT_EQ(messageRuns_, 2);  // at 250 and 500 ms
    EXPECT_EQ(view_.shown.totalPosition, 10);
}

TEST_F(WaitWindowTest, SetInfoLogsAndShowsTheAmpersand) {
    window_.Start("x", kWaitBarOnly, false, false, true);
    // The count is taken after Start, so only SetInfo's own repaint is measured.
    const int before = view_.renders;
    window_.SetInfo("Kopiere A & B");
    EXPECT_NE(Log().find("wartenform.setinfo:Kopiere A & B"), std::string::npos);
    EXPECT_EQ(view_.shown.caption, "Kopiere A && B");
    EXPECT_GT(view_.renders, before);  // repainted at once
}

TEST_F(WaitWindowTest, CancelStopsThePollingOperationAndEndHides) {
    window_.Start("x", kWaitValueLabel, false, false, true);
    EXPECT_FALSE(window_.Close());  // refused while running
    EXPECT_TRUE(view_.visible);
    window_.Cancel();
    EXPECT_FALSE(window_.Running());
    EXPECT_NE(Log().find("wartenform.Cancelbutton"), std::string::npos);

    // Without a cancel button, progress switches to the busy pointer; End must switch it back.
    window_.Start("x", kWaitValueLabel, false, false, false);
    window_.SetProgress(30);
    EXPECT_TRUE(view_.busy);
    window_.End();
    EXPECT_NE(Log().find("wartenform.ende"), std::string::npos);
    EXPECT_FALSE(view_.visible);
    EXPECT_FALSE(view_.busy);
    EXPECT_FALSE(window_.Running());
    // Closing cleared the message, the type and the progress for the next use.
    EXPECT_EQ(window_.Message(), "");
    EXPECT_EQ(window_.Type(), kWaitBarOnly);
    EXPECT_EQ(window_.Value(), 0);
    EXPECT_EQ(view_.shown.barPosition, 0);
}

// The free functions drive a shared window with no view attached. They still log, which shows that
// the window's state and logging work without any drawing.
TEST_F(WaitWindowTest, TheAccessorRunsWithoutAView) {
    StartWait("ohne Fenster", true, false);
    EXPECT_TRUE(WaitRunning());
    SetWaitProgress(50);
    SetWaitTotal(10);
    SetWaitInfo("weiter");
    EndWait();
    EXPECT_FALSE(WaitRunning());
    EXPECT_NE(Log().find("wartenform.start:ohne Fenster typ:0 Cancelbutton:1"), std::string::npos);
    EXPECT_NE(Log().find("wartenform.ende"), std::string::npos);
}

}  // namespace
}  // namespace tavo
