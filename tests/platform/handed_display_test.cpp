// Root's run started through pkexec takes the display the user's run handed over, and nothing
// the user could use to steer root: only a local display, only the user's own cookie file,
// read as the user, into a copy of root's own.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/elevation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

namespace fs = std::filesystem;

// An unset variable reads as "(none)", so an unset variable and an empty one compare differently
// in the expectations.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "(none)";
}

class HandedDisplayTest : public testing::Test {
  protected:
    // Needs root. The "nobody" account plays the user whose run hands over the display.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root's run takes a handed display";
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        user_ = nobody->pw_uid;
        group_ = nobody->pw_gid;
        // The user's folder, reachable for the user.
        fs::permissions(root_.path(), fs::perms(0755));
        folder_ = root_.At("user/");
        fs::create_directories(folder_);
        Own(folder_, 0700);
        ::unsetenv("SUDO_UID");
    }

    // lchown changes a symlink itself, not its target. chmod is skipped for links because it would
    // follow them to the target.
    void Own(const std::string& path, mode_t mode) {
        ASSERT_EQ(::lchown(path.c_str(), user_, group_), 0) << path;
        if (!fs::is_symlink(path)) ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }

    std::string UsersFile(const std::string& name, const std::string& content) {
        const std::string path = folder_ + name;
        test::WriteFile(path, content);
        Own(path, 0600);
        return path;
    }

    // The switches the user's run passes: /uninstall, the display, and a cookie file only when one
    // is given.
    static std::vector<std::string> Switches(const std::string& display, const std::string& file) {
        std::vector<std::string> args{"/uninstall", "/display:" + display};
        if (!file.empty()) args.push_back("/xauthority:" + file);
        return args;
    }

    test::TempRoot root_;
    // DISPLAY and XAUTHORITY start at known values, and every refusal must leave both unchanged.
    const test::ScopedEnv display_{"DISPLAY", "vorher:0"};
    const test::ScopedEnv xauthority_{"XAUTHORITY", "/vorher"};
    uid_t user_ = 0;
    gid_t group_ = 0;
    std::string folder_;
};

TEST_F(HandedDisplayTest, OnlyARunThatPkexecStartedTakesIt) {
    ::unsetenv("PKEXEC_UID");
    // Without a display switch nothing is taken and no refusal is given.
    const HandedDisplay none = TakeHandedDisplay({"/uninstall"});
    EXPECT_FALSE(none.taken());
    EXPECT_TRUE(none.refusal.empty()) << "no switches, nothing to say";
    // A display switch without PKEXEC_UID is refused, with the reason in the refusal text.
    const HandedDisplay unasked = TakeHandedDisplay(Switches(":5", ""));
    EXPECT_FALSE(unasked.taken());
    EXPECT_NE(unasked.refusal.find("nicht über pkexec"), std::string::npos) << unasked.refusal;
    // pkexec names root, or an account the machine does not know: no user to take it from.
    for (const char* uid : {"0", "4242", "x"}) {
        const test::ScopedEnv pkexec("PKEXEC_UID", uid);
        EXPECT_FALSE(TakeHandedDisplay(Switches(":5", "")).taken()) << uid;
    }
    EXPECT_EQ(Env("DISPLAY"), "vorher:0");
    EXPECT_EQ(Env("XAUTHORITY"), "/vorher");
}

TEST_F(HandedDisplayTest, OnlyALocalDisplayIsTaken) {
    const test::ScopedEnv pkexec("PKEXEC_UID", std::to_string(user_));
    const struct {
        const char* display;
        // Taken: a colon or "unix:" followed by a display number and an optional screen. Refused:
        // hosts, a trailing dot, extra text, a doubled colon and a six-digit number.
        bool taken;
    } cases[] = {
        {":0", true},
        {":12.1", true},
        {"unix:3", true},
        {"unix:3.0", true},
        {"", false},
        {":", false},
        {"host.example:0", false},
        {"localhost:10.0", false},
        {":0 /silent", false},
        {":0.", false},
        {"::0", false},
        {":123456", false},
    };
    for (const auto& c : cases) {
        const HandedDisplay handed = TakeHandedDisplay(Switches(c.display, ""));
        EXPECT_EQ(handed.taken(), c.taken) << c.display << ": " << handed.refusal;
        // The variables are reset after each case, because a taken display overwrites DISPLAY and
        // removes XAUTHORITY.
        EXPECT_EQ(Env("DISPLAY"), c.taken ? c.display : "vorher:0") << c.display;
        if (c.taken) {
            EXPECT_EQ(handed.user, "nobody");
            EXPECT_EQ(Env("XAUTHORITY"), "(none)") << "no cookie file handed, none used";
        }
        ::setenv("DISPLAY", "vorher:0", 1);
        ::setenv("XAUTHORITY", "/vorher", 1);
    }
}

TEST_F(HandedDisplayTest, TheUsersCookieIsReadAsTheUserIntoACopyOfRootsOwn) {
    const test::ScopedEnv pkexec("PKEXEC_UID", std::to_string(user_));
    // The 26 bytes contain zeros, so the length is given explicitly, and the copy must keep every
    // byte.
    const std::string cookie("\xff\xff\0\0\0\0\0\x12MIT-MAGIC-COOKIE-1\0\x02\xab\xcd", 26);
    const std::string file = UsersFile("Xauthority", cookie);
    std::string copy;
    {
        const HandedDisplay handed = TakeHandedDisplay(Switches(":9", file));
        ASSERT_TRUE(handed.taken()) << handed.refusal;
        copy = Env("XAUTHORITY");
        EXPECT_EQ(copy, handed.copy);
        // The copy must lie under the test root's tmp/ folder, not in the user's folder.
        EXPECT_EQ(copy.rfind(root_.At("tmp/"), 0), 0u) << copy << " lies in root's temp folder";
        EXPECT_NE(copy, file);
        struct stat st {};
        // lstat reports a link as a link, so the copy must itself be a regular file, owned by
        // root, with mode 0600.
        ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(test::ReadFile(copy), cookie);
        EXPECT_EQ(Env("DISPLAY"), ":9");
    }
    EXPECT_FALSE(fs::exists(copy)) << "the copy goes with the run";
}

TEST_F(HandedDisplayTest, NoOtherFileIsReadForTheUser) {
    const test::ScopedEnv pkexec("PKEXEC_UID", std::to_string(user_));
    const std::string own = UsersFile("Xauthority", "cookie");
    // Root's files, readable for all or for root alone.
    const std::string roots = root_.At("roots-cookie");
    test::WriteFile(roots, "root's");
    ::chmod(roots.c_str(), 0644);
    const std::string secret = root_.At("secret");
    test::WriteFile(secret, "root's alone");
    ::chmod(secret.c_str(), 0600);
    const std::string link = folder_ + "link";
    fs::create_symlink(own, link);
    // Mode 0 is never applied to a link, so only its owner changes.
    Own(link, 0);
    const std::string fifo = folder_ + "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Own(fifo, 0600);
    // The test expects even one of the user's own files to be refused at 100 KiB.
    const std::string big = UsersFile("big", std::string(100 * 1024, 'x'));

    // Refused: root's files, a link to the user's own cookie, a FIFO, the oversized file, the
    // folder, a missing file and a relative name. Each must give a reason and leave both variables
    // unchanged.
    for (const std::string& file : {roots, secret, link, fifo, big, folder_, folder_ + "missing",
                                    std::string("Xauthority")}) {
        const HandedDisplay handed = TakeHandedDisplay(Switches(":9", file));
        EXPECT_FALSE(handed.taken()) << file;
        EXPECT_FALSE(handed.refusal.empty()) << file;
        EXPECT_EQ(Env("DISPLAY"), "vorher:0") << file;
        EXPECT_EQ(Env("XAUTHORITY"), "/vorher") << file;
    }
    // The tavosetup-0 folder under tmp/ may exist after the refusals, but it must be empty.
    EXPECT_FALSE(fs::exists(root_.At("tmp/tavosetup-0")) &&
                 !fs::is_empty(root_.At("tmp/tavosetup-0")))
        << "no copy is left behind";
}

}  // namespace
}  // namespace tavo::platform
