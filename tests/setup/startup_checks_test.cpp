/*
 * Tests the start-up checks: the write probe of a folder, the stop with a message, the probe for a
 * running product through a named lock, and the checks of the temporary folder that StartupChecks
 * runs. Each test resets the foundation state, uses this build's setup state and gets its own
 * temporary folder under the test root with rights for the owner alone. Prompts are scripted as
 * expected text plus the index of the answer given. Outcomes are read from the log buffer and the
 * global Terminating flag.
 */
#include "setup/startup_checks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "platform/named_lock.h"
#include "setup/directory_access.h"
#include "setup/setup_state.h"
#include "setup/stop_with_message.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class StartupChecksTest : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupStateOfThisBuild();
        AppInfo.TempDir = root_.At("tmp/");
        fs::create_directories(AppInfo.TempDir);
        // Replacing the rights with owner_all leaves 0700. ATemporaryFolderOthersMayWriteToIsFatal
        // widens them to 0777.
        fs::permissions(AppInfo.TempDir, fs::perms::owner_all, fs::perm_options::replace);
    }
    // An unset log buffer reads as empty text.
    static std::string Log() { return AppInfo.LogBuffer.value_or(""); }

    test::TempRoot root_;
};

TEST_F(StartupChecksTest, TheDirectoryProbeNamesWhatWentWrong) {
    // A link planted under the probe's name is never written through.
    fs::create_directories(root_.At("linked/"));
    test::WriteFile(root_.At("victim"), "unberührt");
    fs::create_symlink(root_.At("victim"), root_.At("linked/test.txt"));
    fs::create_directories(root_.At("null/"));
    fs::create_symlink("/dev/null", root_.At("null/test.txt"));
    // An empty error means the probe succeeded. A missing folder and an empty folder name both
    // give "Schreibfehler", so the probe never falls back to the working folder.
    const struct {
        std::string folder;
        const char* error;
    } cases[] = {
        {root_.At("tmp/"), ""},    {root_.At("missing/"), "Schreibfehler"},
        {root_.At("linked/"), ""}, {root_.At("null/"), ""},
        {"", "Schreibfehler"},  // never the working folder
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TestDirectoryAccess(c.folder), c.error) << c.folder;
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.folder + "test.txt"))) << c.folder;
    }
    EXPECT_EQ(test::ReadFile(root_.At("victim")), "unberührt");
}

TEST_F(StartupChecksTest, AFatalStopLogsEndeAndShowsTheFilledText) {
    test::ScriptedPrompts prompts;
    // The shown text has %a replaced by the value after '|', followed by a blank line and "Ende.".
    // The log keeps the raw text and appends " Ende.".
    test::ExpectedPrompt notice("Datei /x/y fehlt\r\n\r\nEnde.", 0);
    notice.picture = bi_setup;
    prompts.Expect(notice);
    StopWithMessage("Datei %a fehlt|/x/y", true);
    EXPECT_NE(Log().find("Datei %a fehlt|/x/y Ende.\r\n"), std::string::npos) << Log();
    EXPECT_TRUE(Terminating);
}

TEST_F(StartupChecksTest, APlainStopOnlyTells) {
    test::ScriptedPrompts prompts;
    prompts.Expect("Datei /x/y fehlt", 0);
    StopWithMessage("Datei %a fehlt|/x/y", false);
    EXPECT_NE(Log().find("Datei %a fehlt|/x/y\r\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Ende."), std::string::npos);
    EXPECT_FALSE(Terminating);
}

TEST_F(StartupChecksTest, TheProductProbeNeverKeepsTheLock) {
    EXPECT_FALSE(IsProductRunning());
    {
        // The lock stays held until `held` leaves this scope.
        const auto held = platform::NamedLock::TryAcquire("Tavo", platform::LockPlace::Shared);
        ASSERT_TRUE(held);
        // The lock is ours here, so probe from another process as the setup would.
        const pid_t child = ::fork();
        // The child exits with 0 when its probe sees the product running.
        if (child == 0) ::_exit(IsProductRunning() ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Once `held` has been destroyed, the lock is free again and the probe reports no product.
    EXPECT_FALSE(IsProductRunning());
    // The acquire succeeds only if no probe before it kept the lock.
    EXPECT_TRUE(platform::NamedLock::TryAcquire(
        "Tavo", platform::LockPlace::Shared));  // the probe left it free
}

TEST_F(StartupChecksTest, AnUnusableTemporaryFolderIsFatal) {
    AppInfo.TempDir = root_.At("missing/");
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt notice(
        "Fehler im temporären Verzeichnis " + AppInfo.TempDir + ": Schreibfehler", 0);
    notice.textContains = true;
    prompts.Expect(notice);
    // A missing temporary folder fails the write probe. The stop is fatal, so StartupChecks
    // returns false and sets Terminating.
    EXPECT_FALSE(StartupChecks());
    EXPECT_TRUE(Terminating);
}

TEST_F(StartupChecksTest, ATemporaryFolderOthersMayWriteToIsFatal) {
    fs::permissions(AppInfo.TempDir, fs::perms::all, fs::perm_options::replace);
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt notice("Fehler im temporären Verzeichnis " + AppInfo.TempDir +
                                    ": Verzeichnis gehört nicht allein dem Benutzer",
                                0);
    notice.textContains = true;
    prompts.Expect(notice);
    EXPECT_FALSE(StartupChecks());
    EXPECT_TRUE(Terminating);
    // With rights for others, the check stops without leaving a probe file behind.
    EXPECT_FALSE(fs::exists(AppInfo.TempDir + "test.txt"));
}

TEST_F(StartupChecksTest, WithAllInOrderTheSequenceGoesOn) {
    test::ScriptedPrompts prompts;  // no question at all
    EXPECT_TRUE(StartupChecks());
    EXPECT_FALSE(Terminating);
}

}  // namespace
}  // namespace tavo
