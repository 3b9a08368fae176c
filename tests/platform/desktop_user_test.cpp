// The desktop user root works for, and the child that does that user's work.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/as_user.h"
#include "platform/desktop_user.h"

namespace tavo::platform {
namespace {

class DesktopUserTest : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root works for another user";
        // getpwnam answers in one static buffer: each account is copied before the next.
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        nobody_ = UserIds{nobody->pw_uid, nobody->pw_gid};
        const passwd* daemon = ::getpwnam("daemon");
        ASSERT_NE(daemon, nullptr);
        daemon_ = UserIds{daemon->pw_uid, daemon->pw_gid};
        ::unsetenv("SUDO_UID");
        ::unsetenv("PKEXEC_UID");
    }
    void TearDown() override {
        ::unsetenv("SUDO_UID");
        ::unsetenv("PKEXEC_UID");
    }

    // Runs check in a child whose session (its login uid) is the given user's; the exit
    // status says whether every expectation held.
    static bool InSessionOf(uid_t login, const std::function<bool()>& check) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::ofstream("/proc/self/loginuid") << login;
            ::_exit(check() ? 0 : 1);
        }
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    UserIds nobody_;
    UserIds daemon_;
};

TEST_F(DesktopUserTest, TheElevationsVariablesNameAKnownUserOtherThanRoot) {
    EXPECT_EQ(DesktopUser(), EffectiveUser()) << "without sudo or pkexec root works for itself";
    const struct {
        const char* name;
        std::string value;
        bool taken;
    } cases[] = {
        {"SUDO_UID", std::to_string(nobody_.uid), true},
        {"PKEXEC_UID", std::to_string(nobody_.uid), true},
        {"SUDO_UID", "0", false},
        {"SUDO_UID", "4242", false},  // no such account
        {"SUDO_UID", "65534x", false},
        {"SUDO_UID", "", false},
    };
    for (const auto& c : cases) {
        ::setenv(c.name, c.value.c_str(), 1);
        const auto user = InvokingUser();
        EXPECT_EQ(user.has_value(), c.taken) << c.name << "=" << c.value;
        if (user && c.taken) EXPECT_EQ(user->uid, nobody_.uid);
        EXPECT_EQ(DesktopUser().uid, c.taken ? nobody_.uid : 0u) << c.name << "=" << c.value;
        ::unsetenv(c.name);
    }
    // pkexec's variable is read first, wherever the desktop user is asked for.
    ::setenv("PKEXEC_UID", std::to_string(nobody_.uid).c_str(), 1);
    ::setenv("SUDO_UID", std::to_string(daemon_.uid).c_str(), 1);
    EXPECT_EQ(DesktopUser().uid, nobody_.uid);
}

TEST_F(DesktopUserTest, AVariableTheSessionContradictsCountsForNothing) {
    const uid_t nobody = nobody_.uid;
    const uid_t daemon = daemon_.uid;
    EXPECT_TRUE(InSessionOf(nobody, [&] {
        ::setenv("SUDO_UID", std::to_string(nobody).c_str(), 1);
        return DesktopUser().uid == nobody;
    }));
    EXPECT_TRUE(InSessionOf(nobody, [&] {
        ::setenv("SUDO_UID", std::to_string(daemon).c_str(), 1);
        return !InvokingUser() && DesktopUser().uid == 0;
    }));
}

TEST_F(DesktopUserTest, TheChildBecomesTheUserForGoodAndHandsBackItsAnswer) {
    const UserIds user = nobody_;
    const auto answer = RunAsUser(user, [] {
        uid_t r = 0, e = 0, s = 0;
        gid_t gr = 0, ge = 0, gs = 0;
        ::getresuid(&r, &e, &s);
        ::getresgid(&gr, &ge, &gs);
        const bool back = ::setuid(0) == 0 || ::seteuid(0) == 0;
        const bool rootFile = ::open("/etc/shadow", O_RDONLY | O_CLOEXEC) >= 0;
        return std::to_string(r) + " " + std::to_string(e) + " " + std::to_string(s) + " " +
               std::to_string(ge) + (back ? " back" : "") + (rootFile ? " shadow" : "");
    });
    ASSERT_TRUE(answer.has_value());
    const std::string uid = std::to_string(user.uid);
    EXPECT_EQ(*answer, uid + " " + uid + " " + uid + " " + std::to_string(user.gid));
    EXPECT_EQ(::geteuid(), 0u) << "the caller stays root";
    // Work that fails in the child, or throws, gives no answer.
    EXPECT_FALSE(RunAsUser(user, []() -> std::string { ::_exit(1); }).has_value());
    EXPECT_FALSE(RunAsUser(user, []() -> std::string { throw 1; }).has_value());
    // For the process's own account the work runs in place.
    int calls = 0;
    EXPECT_EQ(RunAsUser(EffectiveUser(), [&] { return std::to_string(++calls); }), "1");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tavo::platform
