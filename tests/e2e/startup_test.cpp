// The built setup started as a user would, under a private root.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/named_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using test::StartProgram;
using test::WaitForExit;
using namespace std::chrono_literals;

template <typename Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

std::vector<fs::path> LogFiles(const std::string& folder) {
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log") logs.push_back(entry.path());
    return logs;
}

class SetupStart : public testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(root_.At("opt/setup"));
        program_ = root_.At("opt/setup/tavosetup");
        fs::copy_file(TAVOSETUP_BINARY, program_);
    }
    void TearDown() override {
        if (first_ > 0 && WaitForExit(first_, 0ms) < 0) {
            ::kill(first_, SIGKILL);
            WaitForExit(first_, 5s);
        }
    }

    test::TempRoot root_;
    std::string program_;
    pid_t first_ = -1;
};

TEST_F(SetupStart, SecondStartEndsAtOnceAndTheFirstEndsInOrder) {
    first_ = StartProgram(program_);
    // The first run writes its log into its own folder, the first writable candidate.
    ASSERT_TRUE(WaitUntil(
        [&] { return platform::NamedLock::IsHeld("tavosetup", platform::LockPlace::Private); },
        10s));
    const std::string folder = root_.At("opt/setup");
    ASSERT_TRUE(WaitUntil([&] { return LogFiles(folder).size() == 1; }, 10s));
    const fs::path log = LogFiles(folder).front();
    EXPECT_TRUE(std::regex_match(log.filename().string(),
                                 std::regex(R"(tavosetup_\d{4}-\d\d-\d\d_\d\d_\d\d_\d\d\.log)")))
        << log;

    // The second start ends by itself, writes no log of its own and brings the first forward.
    const pid_t second = StartProgram(program_, {"/uninstall"});
    EXPECT_EQ(WaitForExit(second, 5s), 0);
    EXPECT_EQ(LogFiles(folder).size(), 1u);
    EXPECT_TRUE(WaitUntil(
        [&] { return test::ReadFile(log.string()).find("Fenster nach vorn") != std::string::npos; },
        5s));

    // Asked to end by the system, the first closes in order and frees the lock.
    ASSERT_EQ(::kill(first_, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(first_, 10s), 0);
    first_ = -1;
    EXPECT_NE(test::ReadFile(log.string()).find("Beenden durch das System angefordert"),
              std::string::npos);
    EXPECT_FALSE(platform::NamedLock::IsHeld("tavosetup", platform::LockPlace::Private));
}

// Beside a first instance that does not answer (stopped), every second start still ends at
// once: it never waits on the first one's full backlog.
TEST_F(SetupStart, SecondStartsBesideAStoppedFirstEndAtOnce) {
    first_ = StartProgram(program_);
    // Stopped once its window is up and listening.
    const std::string folder = root_.At("opt/setup");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto logs = LogFiles(folder);
            return logs.size() == 1 &&
                   test::ReadFile(logs.front().string()).find("< checkinstalliert") !=
                       std::string::npos;
        },
        20s));
    ASSERT_EQ(::kill(first_, SIGSTOP), 0);
    std::vector<pid_t> seconds;
    for (int i = 0; i < 8; ++i) seconds.push_back(StartProgram(program_));
    // Each start is a fresh program (Qt, the payload reader); it ends within a second of the
    // connect, well inside this limit.
    for (const pid_t second : seconds) EXPECT_EQ(WaitForExit(second, 3s), 0);
    ::kill(first_, SIGCONT);
    ASSERT_EQ(::kill(first_, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(first_, 10s), 0);
    first_ = -1;
}

// The system asks the program to end while the running-product question is open: the
// question closes, nothing is asked again, and the program ends in order at once.
TEST_F(SetupStart, TerminationClosesTheRunningProductQuestion) {
    const auto product = platform::NamedLock::TryAcquire("Tavo", platform::LockPlace::Shared);
    ASSERT_TRUE(product);
    first_ = StartProgram(program_);
    const std::string folder = root_.At("opt/setup");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto logs = LogFiles(folder);
            return logs.size() == 1 &&
                   test::ReadFile(logs.front().string()).find("> MessageDLG: Programme beenden") !=
                       std::string::npos;
        },
        20s));
    std::this_thread::sleep_for(200ms);  // the question is on screen
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(first_, SIGTERM), 0);
    EXPECT_EQ(WaitForExit(first_, 1s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    first_ = -1;
    const std::string log = test::ReadFile(LogFiles(folder).front().string());
    EXPECT_NE(log.find("Beenden durch das System angefordert"), std::string::npos) << log;
    EXPECT_NE(log.find("MessageDLG.result:-1"), std::string::npos) << log;
    EXPECT_EQ(log.find("> MessageDLG: Programme beenden"),
              log.rfind("> MessageDLG: Programme beenden"))
        << log;
    EXPECT_FALSE(platform::NamedLock::IsHeld("tavosetup", platform::LockPlace::Private));
}

}  // namespace
}  // namespace tavo
