// The stand-in product, started as the setup and its links start it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/named_lock.h"
#include "platform/version_record.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using test::StartProgram;
using test::WaitForExit;
using namespace std::chrono_literals;

// Copies the built binary under a private root so that the log and any side files it writes land
// in a folder the test owns, then checks the version, the lock and the shutdown, in that order.
TEST(Product, HoldsItsLockWhileItRunsAndCarriesItsVersion) {
    const test::TempRoot root;
    fs::create_directories(root.At("opt/tavo"));
    const std::string program = root.At("opt/tavo/Tavo");
    fs::copy_file(TAVO_PRODUCT_BINARY, program);
    const auto version = platform::ReadFileVersion(program);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, TAVO_VERSION_MAJOR);
    EXPECT_EQ(version->minor, TAVO_VERSION_MINOR);

    // The lock must be free before the start, or the poll below could see a lock that another
    // process holds and pass without the product ever taking it.
    EXPECT_FALSE(platform::NamedLock::IsHeld("Tavo", platform::LockPlace::Shared));
    const pid_t first = StartProgram(program, {"/L"});
    bool held = false;
    // Polls up to 500 times at 20 ms, about ten seconds in all, and stops early once the lock is
    // seen.
    for (int i = 0; i < 500 && !held; ++i) {
        held = platform::NamedLock::IsHeld("Tavo", platform::LockPlace::Shared);
        if (!held) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(WaitForExit(StartProgram(program, {"/setup"}), 5s),
              0);  // a second start ends at once
    // "/L" writes its log as the uninstall list names it, beside the program.
    EXPECT_NE(test::ReadFile(root.At("opt/tavo/Tavo.log")).find("Tavo "), std::string::npos);
    // No file whose name begins with "Tavo_" may be left beside the program.
    for (const auto& entry : fs::directory_iterator(root.At("opt/tavo")))
        EXPECT_NE(entry.path().filename().string().rfind("Tavo_", 0), 0u) << entry.path();
    ::kill(first, SIGTERM);
    // Expects a non-negative result from WaitForExit after SIGTERM, and the lock the process held
    // must be gone once it has ended.
    EXPECT_GE(WaitForExit(first, 5s), 0);
    EXPECT_FALSE(platform::NamedLock::IsHeld("Tavo", platform::LockPlace::Shared));
}

}  // namespace
}  // namespace tavo
