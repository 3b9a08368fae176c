// Root never writes, changes or starts through what another account controls: the install
// folders, the server folder's data and modes, "Teil 2" and the per-user link folders, each
// under a private root with a second account that prepares folders and links beforehand or
// acts right after the setup wrote something.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/translate.h"
#include "install/program/install_list.h"
#include "install/program/post_install_options.h"
#include "install/program/program_install.h"
#include "install/program/second_part.h"
#include "install/server/database_server_setup.h"
#include "platform/safe_folder.h"
#include "platform/service_account.h"
#include "platform/trusted_program.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "tests/support/program_setup_file.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The other account: a uid no one on the machine uses, so nothing of it exists elsewhere.
constexpr uid_t kOther = 4242;
// The desktop user links are made for (known to the machine, as a desktop user is).
constexpr uid_t kDesktopUser = 65534;

// Runs action as the account in a child process: true when it succeeded.
bool AsAccount(uid_t uid, const std::function<bool()>& action) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct stat StateOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

void Own(const std::string& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

std::vector<std::string> Steps() {
    std::vector<std::string> out;
    for (const auto& line : ActiveStepList().Lines())
        out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
    return out;
}

bool HasStep(const std::string& caption, std::int16_t state) {
    for (const auto& line : ActiveStepList().Lines())
        if (line.caption == caption && line.state == state) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

class InstallSafety : public testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the other account needs a setup run as root";
        test::ResetFoundationState();
        test::UseSetupIdentity();
        AppInfo.MakerWebAddress = "www.zelvo.de";
        SetupState = {};
        SetupState.shortName = "Tavo";
        SetupState.longName = "Zelvo Verbindomat";
        SetupState.setupVersion = "2026.12 Build 1";
        ActiveStepList().Clear();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        // The other account may walk through the root, as through "/" of a machine.
        fs::permissions(root_.path(), fs::perms(0755));
        fs::create_directories(root_.At("opt"));
        // A root-only folder with a key: what an attack aims at.
        secret_ = root_.At("secret/");
        fs::create_directories(secret_);
        fs::permissions(secret_, fs::perms(0700));
        test::WriteFile(secret_ + "key", "root's key");
        fs::permissions(secret_ + "key", fs::perms(0600));
    }
    void TearDown() override {
        SetPayloadSourceFile("");
        ActiveStepList().Clear();
    }

    // The secret is as it was: content, mode and owner.
    void ExpectSecretUntouched() const {
        EXPECT_EQ(test::ReadFile(secret_ + "key"), "root's key");
        const struct stat key = StateOf(secret_ + "key");
        EXPECT_EQ(key.st_mode & 07777, 0600u);
        EXPECT_EQ(key.st_uid, 0u);
        const struct stat folder = StateOf(secret_);
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_EQ(folder.st_uid, 0u);
    }

    test::TempRoot root_;
    std::string secret_;
};

// Each folder the setup writes into is root's and closed to others, is made so, or is
// refused with a German message that names the folder.
TEST_F(InstallSafety, AnInstallFolderIsRootsOrTakenOverOrRefusedByName) {
    const std::string other = root_.At("opt/other/");
    const struct {
        const char* name;
        std::string folder;
        std::function<void()> prepare;
        const char* refusal;  // empty: accepted
        std::string named;    // the folder the message names
    } cases[] = {
        {"a new folder", root_.At("opt/neu/tief/"), [] {}, "", ""},
        {"an empty folder of the other account is taken over", root_.At("opt/leer/"),
         [this] {
             fs::create_directories(root_.At("opt/leer"));
             Own(root_.At("opt/leer"), kOther);
             fs::permissions(root_.At("opt/leer"), fs::perms(0777));
         },
         "", ""},
        {"the other account's folder with its files", other,
         [&] {
             fs::create_directories(other);
             test::WriteFile(other + "Tavo", "#!/bin/sh\n");
             Own(other, kOther);
         },
         "gehört einem anderen Benutzer", other},
        {"a parent anyone may change", root_.At("opt/offen/Tavo/"),
         [this] {
             fs::create_directories(root_.At("opt/offen"));
             fs::permissions(root_.At("opt/offen"), fs::perms(0777));
         },
         "kann von anderen Benutzern geändert werden", root_.At("opt/offen/")},
        {"a level that is the other account's link", root_.At("opt/umweg/Tavo/"),
         [this] {
             fs::create_symlink(secret_, root_.At("opt/umweg"));
             Own(root_.At("opt/umweg"), kOther);
         },
         "ist eine Verknüpfung", root_.At("opt/umweg/")},
        {"a root folder others filled", root_.At("opt/geteilt/"),
         [this] {
             fs::create_directories(root_.At("opt/geteilt"));
             test::WriteFile(root_.At("opt/geteilt/fremd"), "x");
             fs::permissions(root_.At("opt/geteilt"), fs::perms(0777));
         },
         "kann von anderen Benutzern geändert werden", root_.At("opt/geteilt/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActiveStepList().Clear();
        c.prepare();
        test::ScriptedPrompts prompts;
        if (*c.refusal) {
            test::ExpectedPrompt notice{c.named, 0};
            notice.textContains = true;
            prompts.Expect(notice);
        }
        const bool ok = EnsureDirectory(c.folder);
        EXPECT_EQ(ok, !*c.refusal) << Joined(Steps());
        if (*c.refusal) {
            const std::string last = ActiveStepList().Lines().back().caption;
            EXPECT_NE(last.find(c.refusal), std::string::npos) << last;
            EXPECT_NE(last.find(c.named), std::string::npos) << last;
            EXPECT_EQ(ActiveStepList().Lines().back().state, kStepError);
            continue;
        }
        // The folder and every level made are root's and closed to others now.
        const struct stat st = StateOf(c.folder);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & (S_IWGRP | S_IWOTH), 0u);
        EXPECT_FALSE(AsAccount(kOther, [&] {
            return ::mkdir((c.folder + "planted").c_str(), 0755) == 0;
        })) << "the other account can no longer write there";
    }
    EXPECT_EQ(test::ReadFile(other + "Tavo"), "#!/bin/sh\n") << "nothing of theirs changed";
    ExpectSecretUntouched();
}

// "Teil 2" starts what the setup wrote, checked by its descriptor, never what another
// account put in its place.
TEST_F(InstallSafety, TeilZweiStartsOnlyWhatTheSetupWrote) {
    const std::string p = root_.At("opt/Tavo/");
    const auto writeProgram = [&](const char* source) {
        fs::copy_file(source, p + "Tavo", fs::copy_options::overwrite_existing);
        fs::permissions(p + "Tavo", fs::perms(0755));
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        const char* refusal;  // empty: started
    } cases[] = {
        {"the program as written", [&] { writeProgram("/bin/true"); }, ""},
        {"the other account's program",
         [&] {
             writeProgram("/bin/false");
             Own(p + "Tavo", kOther);
         },
         "gehört einem anderen Benutzer"},
        {"a program anyone may change",
         [&] {
             writeProgram("/bin/false");
             fs::permissions(p + "Tavo", fs::perms(0777));
         },
         "kann von anderen Benutzern geändert werden"},
        {"a link in the program's place",
         [&] {
             fs::remove(p + "Tavo");
             fs::create_symlink("/bin/false", p + "Tavo");
         },
         "ist eine Verknüpfung"},
        {"a program folder anyone may change",
         [&] {
             writeProgram("/bin/false");
             fs::permissions(p, fs::perms(0777));
         },
         "kann von anderen Benutzern geändert werden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(p);
        fs::create_directories(p);
        ActiveStepList().Clear();
        c.prepare();
        const bool ran = RunSecondPart(p);
        EXPECT_EQ(ran, !*c.refusal) << Joined(Steps());
        if (!*c.refusal) {
            EXPECT_TRUE(HasStep("Teil 2: " + p + "Tavo /setup -> ok", kStepOk)) << Joined(Steps());
            continue;
        }
        // Refused before a start: /bin/false would have answered 1 with an error line only.
        const std::string last = ActiveStepList().Lines().back().caption;
        EXPECT_NE(last.find(c.refusal), std::string::npos) << last;
        EXPECT_NE(last.find("Teil 2 wird nicht gestartet."), std::string::npos) << last;
    }
}

// Right after the program is written, the other account tries to put its own in its place:
// the program folder is root's, so it cannot, and "Teil 2" starts the setup's program.
TEST_F(InstallSafety, AfterTheProgramIsWrittenNoOneElseCanReplaceIt) {
    ASSERT_FALSE(test::MakeProgramSetupFile(root_.At("media")).empty());
    InstallChoices choices;
    choices.programDir = root_.At("opt/Tavo/");
    fs::create_directories(choices.programDir);
    Own(choices.programDir, kOther);  // prepared beforehand, still empty
    choices.login = {"127.0.0.1", 3307, "tavo", "Geheim-Passwort-42"};
    ASSERT_TRUE(EnsureDirectory(choices.programDir));
    ASSERT_TRUE(InstallProgram(choices));
    const std::string program = choices.programDir + "Tavo";
    // The other account's own folder, where it prepares its program.
    const std::string own = root_.At("opt/eigen/");
    fs::create_directories(own);
    Own(own, kOther);
    const std::string planted = own + "planted";
    fs::copy_file("/bin/false", planted);
    fs::permissions(planted, fs::perms(0755));
    Own(planted, kOther);
    EXPECT_FALSE(
        AsAccount(kOther, [&] { return ::rename(planted.c_str(), program.c_str()) == 0; }));
    EXPECT_FALSE(AsAccount(kOther, [&] { return ::unlink(program.c_str()) == 0; }));
    const platform::TrustedProgram opened = platform::OpenTrustedProgram(program);
    ASSERT_TRUE(opened.ok()) << TranslateText(opened.refusal + "|" + opened.refusedPath);
    EXPECT_EQ(fs::file_size(program), fs::file_size(TAVO_PRODUCT_BINARY));
}

// Handing the data folder to the service account never follows a link: neither one put in
// the data folder's place nor one inside it, nor a second name of a file outside.
TEST_F(InstallSafety, TheDataFolderIsGivenAwayWithoutFollowingLinks) {
    const std::string server = root_.At("opt/Tavo/MYSQL/");
    fs::create_directories(server + "data/mysql");
    test::WriteFile(server + "data/mysql/user.MYD", "table");
    fs::create_symlink(secret_, server + "data/mysql/weg");
    ASSERT_EQ(::link((secret_ + "key").c_str(), (server + "data/zweiter-name").c_str()), 0);
    const std::string account = platform::ServiceAccountName();
    EXPECT_FALSE(platform::GiveFolderToAccount(server + "data/", account))
        << "the file with a second name is not given";
    const uid_t serviceUid = StateOf(server + "data/mysql/user.MYD").st_uid;
    EXPECT_NE(serviceUid, 0u);
    EXPECT_EQ(StateOf(server + "data/").st_uid, serviceUid);
    ExpectSecretUntouched();

    // The data folder swapped for a link once my.ini is written: nothing is given.
    fs::remove(server + "data/zweiter-name");
    fs::rename(server + "data", server + "data.alt");
    fs::create_symlink(secret_, server + "data");
    EXPECT_FALSE(platform::GiveFolderToAccount(server + "data/", account));
    EXPECT_FALSE(GiveServerFolders(server, "MySQL5"));
    ExpectSecretUntouched();
}

// The server folder's existing files keep their modes; only what the setup wrote or made
// gets the setup's.
TEST_F(InstallSafety, AnExistingServerFoldersFilesKeepTheirModes) {
    const std::string server = root_.At("srv/");
    fs::create_directories(server + ".ssh");
    fs::permissions(server + ".ssh", fs::perms(0700));
    test::WriteFile(server + ".ssh/id_rsa", "key");
    fs::permissions(server + ".ssh/id_rsa", fs::perms(0600));
    test::WriteFile(server + "notiz.txt", "x");
    fs::permissions(server + "notiz.txt", fs::perms(0640));
    ServerFolderWork work;
    work.foldersBefore = ExistingServerFolders(server);
    EXPECT_EQ(work.foldersBefore, (std::set<std::string>{"", ".ssh"}));
    // What an installation writes: its program (unpacked 0700) and its settings.
    fs::create_directories(server + "bin");
    test::WriteFile(server + "bin/mysqld", "program");
    fs::permissions(server + "bin/mysqld", fs::perms(0700));
    test::WriteFile(server + "my.ini", "[mysqld]\n");
    fs::permissions(server + "my.ini", fs::perms(0600));
    work.writtenFiles = {"bin/mysqld", "my.ini"};
    ASSERT_TRUE(PrepareServerFolder(server, work));
    const auto mode = [&](const char* path) { return StateOf(server + path).st_mode & 07777; };
    EXPECT_EQ(mode(".ssh"), 0700u);
    EXPECT_EQ(mode(".ssh/id_rsa"), 0600u);
    EXPECT_EQ(mode("notiz.txt"), 0640u);
    EXPECT_EQ(mode("bin"), 0755u);
    EXPECT_EQ(mode("bin/mysqld"), 0755u);
    EXPECT_EQ(mode("my.ini"), 0644u);
    EXPECT_EQ(mode("data"), 0700u);
    EXPECT_EQ(mode("tmp"), 0700u);
}

// A server folder with a folder of the other account below it is refused before anything
// is written.
TEST_F(InstallSafety, AServerFolderWithAnotherAccountsFolderIsRefusedBeforeWriting) {
    const std::string server = root_.At("opt/Tavo/MYSQL/");
    fs::create_directories(server + "bin");
    Own(server + "bin", kOther);
    InstallChoices choices;
    choices.serverDir = server;
    EXPECT_FALSE(InstallDatabaseServer(choices));
    EXPECT_TRUE(
        HasStep("Das Verzeichnis " + server + "bin/ gehört einem anderen Benutzer", kStepError))
        << Joined(Steps());
    EXPECT_FALSE(fs::exists(server + "install.log"));
    EXPECT_FALSE(fs::exists(server + "tavosetup"));
    EXPECT_TRUE(fs::is_empty(server + "bin"));
}

// Root working for a desktop user (the environment sudo sets, with HOME left as a home the
// desktop user holds, as sudo -E does): its own links go into root's own home, which stays
// root's; the desktop link for all users goes onto the desktop user's desktop, made by that
// user. Nothing root makes is given away, nothing the user planted is followed.
class UserLinks : public InstallSafety {
  protected:
    void SetUp() override {
        InstallSafety::SetUp();
        if (IsSkipped()) return;
        ::setenv("SUDO_UID", std::to_string(kDesktopUser).c_str(), 1);
        const passwd* user = ::getpwuid(kDesktopUser);
        ASSERT_NE(user, nullptr);
        userHome_ = root_.At(std::string(user->pw_dir).substr(1)) + "/";
        fs::create_directories(userHome_);
        Own(userHome_, kDesktopUser);
        rootHome_ = root_.At(std::string(::getpwuid(0)->pw_dir).substr(1)) + "/";
        fs::create_directories(rootHome_);
        fs::permissions(rootHome_, fs::perms(0700));
        // The environment names the user's home; root takes nothing of it for its own folders.
        ::setenv("HOME", user->pw_dir, 1);
        program_ = root_.At("opt/Tavo/");
        fs::create_directories(program_);
        test::WriteFile(program_ + "Tavo", "#!/bin/sh\n");
        fs::permissions(program_ + "Tavo", fs::perms(0755));
    }
    void TearDown() override {
        ::unsetenv("SUDO_UID");
        InstallSafety::TearDown();
    }

    std::vector<std::string> Below(const std::string& folder) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            found.push_back(entry.path().string());
        return found;
    }

    std::string userHome_;
    std::string rootHome_;
    std::string program_;
};

TEST_F(UserLinks, RootsOwnHomeStaysRootsAndTheAllUsersDesktopLinkIsTheUsersOwn) {
    TInstallList own;
    ApplyOptions(program_, {true, true, true, false}, own);
    EXPECT_EQ(ActiveStepList().CountInState(kStepError), 0) << Joined(Steps());
    EXPECT_EQ(ActiveStepList().CountInState(kStepOpen), 0) << Joined(Steps());
    const std::vector<std::string> rootMade = Below(rootHome_);
    ASSERT_GE(rootMade.size(), 10u);
    for (const std::string& path : rootMade) EXPECT_EQ(StateOf(path).st_uid, 0u) << path;
    for (const char* file :
         {".local/share/applications/WEXA/Homepage besuchen.desktop",
          ".config/menus/applications-merged/wexa.menu",
          ".config/autostart/Zelvo Verbindomat.desktop", "Desktop/Zelvo Verbindomat.desktop"})
        EXPECT_TRUE(fs::exists(rootHome_ + file)) << file;
    EXPECT_TRUE(fs::is_empty(userHome_)) << "links for root's own use stay out of the user's home";

    ActiveStepList().Clear();
    TInstallList all;
    ApplyOptions(program_, {false, true, false, true}, all);
    EXPECT_TRUE(HasStep("Link auf dem Desktop anlegen: erstellen -> ok", kStepOk))
        << Joined(Steps());
    const std::string link = userHome_ + "Desktop/Zelvo Verbindomat.desktop";
    ASSERT_TRUE(fs::exists(link));
    for (const std::string& path : Below(userHome_))
        EXPECT_EQ(StateOf(path).st_uid, kDesktopUser) << path;
    for (const std::string& path : Below(rootHome_)) EXPECT_EQ(StateOf(path).st_uid, 0u) << path;
}

TEST_F(UserLinks, PlantedLinksInTheUsersHomeAreNeitherFollowedNorWrittenThrough) {
    const std::string desktop = userHome_ + "Desktop/";
    fs::create_directories(desktop);
    Own(desktop, kDesktopUser);
    // The user's own planting, as the user: the desktop entry and its old temporary name
    // link to root's key.
    ASSERT_TRUE(AsAccount(kDesktopUser, [&] {
        return ::symlink((secret_ + "key").c_str(),
                         (desktop + "Zelvo Verbindomat.desktop.tmp").c_str()) == 0 &&
               ::symlink((secret_ + "key").c_str(),
                         (desktop + "Zelvo Verbindomat.desktop").c_str()) == 0;
    }));
    TInstallList list;
    ApplyOptions(program_, {false, true, false, true}, list);
    ExpectSecretUntouched();
    EXPECT_TRUE(HasStep("Link auf dem Desktop anlegen: erstellen -> ok", kStepOk))
        << Joined(Steps());
    // The desktop link replaced the planted link, and is the user's own file.
    const struct stat link = StateOf(desktop + "Zelvo Verbindomat.desktop");
    EXPECT_TRUE(S_ISREG(link.st_mode));
    EXPECT_EQ(link.st_uid, kDesktopUser);
}

TEST_F(UserLinks, ADesktopTheUserNamesOutsideTheHomeOrPointsElsewhereGetsNoLink) {
    const std::string autostart = root_.At("etc/xdg/autostart/");
    fs::create_directories(autostart);
    fs::create_directories(userHome_ + ".config");
    Own(userHome_ + ".config", kDesktopUser);
    const std::string dirs = userHome_ + ".config/user-dirs.dirs";
    for (const std::string named :
         {std::string("/etc/xdg/autostart"), std::string("$HOME/../../etc/xdg/autostart")}) {
        test::WriteFile(dirs, "XDG_DESKTOP_DIR=\"" + named + "\"\n");
        Own(dirs, kDesktopUser);
        ActiveStepList().Clear();
        TInstallList list;
        ApplyOptions(program_, {false, true, false, true}, list);
        EXPECT_TRUE(fs::is_empty(autostart)) << named;
        EXPECT_FALSE(HasStep("Link auf dem Desktop anlegen: erstellen -> ok", kStepOk))
            << named << "\n"
            << Joined(Steps());
    }
    // A desktop folder the user made a link to a folder of root's is not entered either.
    fs::remove(dirs);
    const std::string target = root_.At("target/");
    fs::create_directories(target);
    ASSERT_TRUE(AsAccount(kDesktopUser, [&] {
        return ::symlink(target.c_str(), (userHome_ + "Desktop").c_str()) == 0;
    }));
    ActiveStepList().Clear();
    TInstallList list;
    ApplyOptions(program_, {false, true, false, true}, list);
    EXPECT_TRUE(fs::is_empty(target)) << Joined(Steps());
}

}  // namespace
}  // namespace tavo
