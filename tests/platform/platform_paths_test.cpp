#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/command_line.h"
#include "platform/folders.h"
#include "platform/locked_append.h"
#include "platform/regional.h"
#include "platform/root.h"
#include "tests/support/temp_root.h"

namespace tavo::platform {
namespace {

TEST(Folders, HangUnderTheRoot) {
    const test::TempRoot root;
    EXPECT_EQ(RootPrefix(), root.path());
    EXPECT_EQ(ProgramFilesFolder(), root.At("opt/"));
    EXPECT_EQ(WindowsFolder(), root.At("etc/"));
    EXPECT_EQ(HomeFolder(), root.At("home/tester/"));
    EXPECT_EQ(AppDataFolder(), root.At("home/tester/.config/"));
    EXPECT_EQ(TempFolder(), root.At("tmp/"));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TempFolder(), root.At("tmp/"));
}

TEST(Folders, DocumentsComeFromTheUserDirs) {
    const test::TempRoot root;
    EXPECT_EQ(DocumentsFolder(), root.At("home/tester/"));  // none configured: the home folder
    std::filesystem::create_directories(root.At("home/tester/.config"));
    test::WriteFile(root.At("home/tester/.config/user-dirs.dirs"),
                    "# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(DocumentsFolder(), root.At("home/tester/Dokumente/"));
}

// Linux desktops show no desktop shared by all users: the all-users desktop is the one of the
// desktop user who started the setup, else of the user running it.
TEST(Folders, TheAllUsersDesktopIsTheDesktopUsersOwn) {
    const test::TempRoot root;
    ::unsetenv("SUDO_UID");
    ::unsetenv("PKEXEC_UID");
    EXPECT_EQ(SpecialFolderPath(25), root.At("home/tester/Desktop/"));
    EXPECT_EQ(SpecialFolderPath(25), SpecialFolderPath(16));
    if (::geteuid() != 0) return;  // only root acts for another user
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The desktop user reads its own user-dirs.dirs: it must reach it through the root.
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    const std::string home = root.At(std::string(nobody->pw_dir).substr(1)) + "/";
    ::setenv("SUDO_UID", std::to_string(nobody->pw_uid).c_str(), 1);
    EXPECT_EQ(SpecialFolderPath(25), home + "Desktop/");
    // Root's own folders are root's, from the account database, whatever HOME says.
    const std::string rootHome = root.At(std::string(::getpwuid(0)->pw_dir).substr(1)) + "/";
    EXPECT_EQ(SpecialFolderPath(16), rootHome + "Desktop/") << "root's own stays";
    std::filesystem::create_directories(home + ".config");
    const std::string dirs = home + ".config/user-dirs.dirs";
    const struct {
        const char* line;
        std::string desktop;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home + "Schreibtisch/"},
        // A desktop outside the user's home is none root puts links on.
        {"XDG_DESKTOP_DIR=\"/etc/xdg/autostart\"\n", ""},
        {"XDG_DESKTOP_DIR=\"$HOME/../../etc/xdg/autostart\"\n", ""},
    };
    for (const auto& c : cases) {
        test::WriteFile(dirs, c.line);
        for (const std::string& path : {home, home + ".config/", dirs})
            ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_EQ(SpecialFolderPath(25), c.desktop) << c.line;
    }
    // A file only root could read is not the user's to name a desktop with.
    ASSERT_EQ(::chown(dirs.c_str(), 0, 0), 0);
    std::filesystem::permissions(dirs, std::filesystem::perms(0600));
    EXPECT_EQ(SpecialFolderPath(25), home + "Desktop/");
    ::unsetenv("SUDO_UID");
}

TEST(Folders, ProbeCreatesAndDeletes) {
    const test::TempRoot root;
    EXPECT_TRUE(CanCreateAndDelete(root.path()));
    EXPECT_FALSE(std::filesystem::exists(root.At("test.$$$")));
    EXPECT_FALSE(CanCreateAndDelete(root.At("nowhere")));
}

TEST(CommandLine, JoinsArgumentsAsAWindowsCallerWrites) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"/usr/bin/tavosetup", "/uninstall"}, "/usr/bin/tavosetup /uninstall"},
        {{"/tmp/a b/tavosetup", "/L"}, "\"/tmp/a b/tavosetup\" /L"},
        {{"p", "/restart:/tmp/a b/x"}, "p /restart:\"/tmp/a b/x\""},
        {{"p", "two words"}, "p \"two words\""},
        {{"p", ""}, "p \"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JoinCommandLine(c.args), c.line) << c.line;
}

TEST(Regional, PlainLocaleGivesGermanSeparators) {
    const char* saved = std::getenv("LC_ALL");
    const std::string keep = saved ? saved : "";
    ::setenv("LC_ALL", "C", 1);
    const RegionalSeparators seps = CaptureSeparators();
    EXPECT_EQ(seps.decimal, ",");
    EXPECT_EQ(seps.thousands, ".");
    EXPECT_EQ(seps.date, ".");
    if (saved)
        ::setenv("LC_ALL", keep.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST(LockedAppend, CreatesAppendsAndTruncates) {
    const test::TempRoot root;
    const std::string path = root.At("f.log");
    EXPECT_TRUE(AppendDenyingWriters(path, "a"));
    EXPECT_TRUE(AppendDenyingWriters(path, "b"));
    EXPECT_EQ(test::ReadFile(path), "ab");
    EXPECT_TRUE(CreateEmptyFile(path));
    EXPECT_EQ(test::ReadFile(path), "");
    EXPECT_FALSE(AppendDenyingWriters(root.At("no/dir/f.log"), "x"));
}

}  // namespace
}  // namespace tavo::platform
