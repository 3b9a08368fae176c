// A termination request while a question is open: the question closes as if its window were
// closed, the loop that asked it stops, and the program ends in order at once.
#include <signal.h>

#include <chrono>
#include <filesystem>

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "gui/app/mainform.h"
#include "gui/app/termination_signals.h"
#include "gui/ui/message_dlg.h"
#include "platform/named_lock.h"
#include "setup/setup_state.h"
#include "setup/startup_checks.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using Clock = std::chrono::steady_clock;

class TerminationDuringQuestion : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupStateOfThisBuild();
        AppInfo.TempDir = root_.At("tmp/");
        std::filesystem::create_directories(AppInfo.TempDir);
        // The setup takes only a temporary folder of the user alone.
        std::filesystem::permissions(AppInfo.TempDir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        old_ = SetPromptHandler({});
        InstallQtPromptHandler();
        // The lines after the request reach only the file: the log's tail stops at the end.
        AppInfo.ProgramName = "tavosetup";
        AppInfo.LogToFile = true;
        AppInfo.LogFilePath = root_.At("run.log");
    }
    void TearDown() override { SetPromptHandler(old_); }

    // The system's request arrives while the question is on screen.
    static void TerminateOnceAsked() {
        QTimer::singleShot(200, [] {
            ASSERT_NE(QApplication::activeModalWidget(), nullptr);  // the question is open
            ::raise(SIGTERM);
        });
    }
    static std::string Log() { return test::ReadFile(AppInfo.LogFilePath); }

    test::TempRoot root_;
    PromptHandler old_;
};

// The window is not shown, so that the start-up sequence does not run beside the question.
TEST_F(TerminationDuringQuestion, TheCloseQuestionClosesAndTheWindowEnds) {
    TMainform form;
    EndInOrderOnTerminationSignals(form);
    TerminateOnceAsked();
    const auto start = Clock::now();
    EXPECT_TRUE(form.close());  // asks; the request answers for the user
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(Terminating);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("Beenden durch das System angefordert"), std::string::npos) << log;
    EXPECT_NE(log.find("MessageDLG.result:-1"), std::string::npos) << log;
    EXPECT_NE(log.find("Programm beenden: Ja"), std::string::npos) << log;
    EXPECT_EQ(log.find("Programm beenden: Nein"), std::string::npos) << log;
}

TEST_F(TerminationDuringQuestion, TheRunningProductQuestionIsNotAskedAgain) {
    const auto product = platform::NamedLock::TryAcquire("Tavo", platform::LockPlace::Shared);
    ASSERT_TRUE(product);
    TMainform form;
    EndInOrderOnTerminationSignals(form);
    TerminateOnceAsked();
    const auto start = Clock::now();
    EXPECT_FALSE(StartupChecks());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(Terminating);
    const std::string log = Log();
    EXPECT_EQ(log.find("Programme beenden"), log.rfind("Programme beenden")) << log;  // once
    EXPECT_NE(log.find("MessageDLG.result:-1"), std::string::npos) << log;
    EXPECT_EQ(ExitStatus, kExitOrderly);
}

}  // namespace
}  // namespace tavo
