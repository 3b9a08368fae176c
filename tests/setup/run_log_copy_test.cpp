// "Protokoll speichern" without a window: the copy of the run's log and its opening.
#include "setup/run_log_copy.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RunLogCopy : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        AppInfo.LogFilePath = root_.At("log/tavosetup_lauf.log");
        fs::create_directories(root_.At("log"));
        test::WriteFile(AppInfo.LogFilePath, "Installationsroutine startet\r\n");
        // xdg-open writes down what it was asked to open.
        opened_ = root_.At("opened.txt");
        fs::create_directories(root_.At("bin"));
        // The script appends its arguments and a newline, so one opening of a file reads back as
        // that path plus "\n".
        test::WriteFile(root_.At("bin/xdg-open"), "#!/bin/sh\necho \"$*\" >> '" + opened_ + "'\n");
        ::chmod(root_.At("bin/xdg-open").c_str(), 0755);
        // An unset PATH is saved as empty, and TearDown writes that back.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_.At("bin") + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    // What xdg-open was asked to open, once it has run.
    std::string Opened() const {
        // The opening may finish after SaveRunLogCopy returns, so this polls every 10 ms for up to
        // 10 s until the record exists.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(opened_) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return test::ReadFile(opened_);
    }

    test::TempRoot root_;
    std::string opened_, oldPath_;
};

TEST_F(RunLogCopy, TheCopyHoldsTheLogAndIsOpened) {
    const std::string chosen = root_.At("home/Protokoll.txt");
    fs::create_directories(root_.At("home"));
    test::ScriptedPrompts none;
    EXPECT_TRUE(SaveRunLogCopy(chosen));
    EXPECT_EQ(test::ReadFile(chosen), "Installationsroutine startet\r\n");
    // Exactly one line is expected, so a second opening would fail this comparison.
    EXPECT_EQ(Opened(), chosen + "\n");
}

TEST_F(RunLogCopy, ALogThatCannotBeCopiedIsAFailureAndNothingIsOpened) {
    AppInfo.LogFilePath = root_.At("log/fehlt.log");
    test::ScriptedPrompts prompts;
    // Copying a missing log raises a question whose text contains "existiert nicht". The script
    // answers it with the third button.
    test::ExpectedPrompt missing("existiert nicht", 2);  // "abbrechen"
    missing.textContains = true;
    prompts.Expect(missing);
    EXPECT_FALSE(SaveRunLogCopy(root_.At("home/Protokoll.txt")));
    // This is checked at once, without waiting as Opened() does.
    EXPECT_FALSE(fs::exists(opened_));
}

}  // namespace
}  // namespace tavo
