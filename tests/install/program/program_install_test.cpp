// The program installation under a private root: the main program, the setup copy, the
// login file, the links with their menu group and icon, the uninstall entry and install.log.
#include "install/program/program_install.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "install/program/install_list.h"
#include "install/program/login_data.h"
#include "payload/payload_frames.h"
#include "platform/registry.h"
#include "removal/install_log.h"
#include "removal/program_removal.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "setup/unfinished_installation.h"
#include "tests/support/program_setup_file.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

constexpr char kKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavo";

// desktop-file-validate's verdict: empty when it accepts the file, else what it said.
std::string ValidatorComplaints(const std::string& file) {
    // The file name is wrapped in single quotes for the shell that popen starts, so names with
    // blanks such as the menu links pass as one argument; 2>&1 folds the validator's error output
    // into what is read back here.
    const std::string command = "desktop-file-validate '" + file + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened yields a non-empty text, so a caller comparing the result with
    // "" fails rather than passing.
    if (!pipe) return "nicht startbar";
    std::string out;
    char buffer[512];
    // fgets reads at most 511 characters per call, so a longer output line arrives in pieces and
    // each piece is filtered for "hint:" on its own.
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        // Hints are advice about conventions, not faults of the entry.
        if (line.find("hint:") == std::string::npos) out += line;
    }
    const int status = ::pclose(pipe);
    // A non-zero exit with nothing but hints printed still counts as a complaint, reported as the
    // raw pclose status, so a failing validator never reads as acceptance.
    if (status != 0 && out.empty()) out = "Status " + std::to_string(status);
    return out;
}

// Each test starts from reset global state (AppInfo, SetupState, the step list) and a fresh
// temporary root holding a built setup file under media and an empty program folder under opt. The
// tests then judge InstallProgram and the removal by the step lines, the install.log lines and the
// files left under the root.
class ProgramInstall : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupIdentity();
        AppInfo.MakerWebAddress = "www.zelvo.de";
        // The log buffer is created so that the login file tests can search everything logged
        // during the run for the password.
        AppInfo.LogBuffer.emplace();
        SetupState = {};
        SetupState.shortName = "Tavo";
        SetupState.longName = "Zelvo Verbindomat";
        SetupState.setupVersion = "2026.12 Build 1";
        // Clearing the step list here makes Steps() show only the lines this test produced.
        ActiveStepList().Clear();
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        // With the XDG variables unset above, the data and config folders fall back to the
        // home-relative defaults, which the path helpers below name under home/tester.
        setup_ = test::MakeProgramSetupFile(root_.At("media"));
        ASSERT_FALSE(setup_.empty());
        // The trailing slash is required: P() is joined directly with names such as "Tavo" and
        // "install.log", and the expected list lines are built the same way.
        choices_.programDir = root_.At("opt/Zelvo/");
        fs::create_directories(choices_.programDir);
        // The four values are host, port, user and password, in the order the login file test
        // reads them back.
        choices_.login = {"127.0.0.1", 3307, "tavo", "Geheim-Passwort-42"};
    }
    void TearDown() override {
        // The payload source is reset so that a test that pointed it at a copy inside its root
        // does not carry that over into later tests.
        SetPayloadSourceFile("");
        ActiveStepList().Clear();
    }

    // Each line becomes its caption followed by its numeric state in brackets, so a test can
    // compare the caption and the state in one string.
    static std::vector<std::string> Steps() {
        std::vector<std::string> out;
        for (const auto& line : ActiveStepList().Lines())
            out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
        return out;
    }
    // Splits install.log on CR LF only. A trailing piece without CR LF stays in text and fails the
    // expectation below, yet the whole lines are still returned: "Pfad X\r\nDatei Y" gives one
    // line and one failure.
    std::vector<std::string> ListLines() const {
        std::vector<std::string> lines;
        std::string text = test::ReadFile(P() + "install.log");
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) {
            lines.push_back(text.substr(0, at));
            text.erase(0, at + 2);
        }
        EXPECT_EQ(text, "") << "every line ends in CR LF";
        return lines;
    }
    const std::string& P() const { return choices_.programDir; }
    std::string UserMenu() const { return root_.At("home/tester/.local/share/applications/WEXA/"); }
    std::string CommonMenu() const { return root_.At("usr/local/share/applications/WEXA/"); }
    std::string UserAutostart() const { return root_.At("home/tester/.config/autostart/"); }
    std::string UserDesktop() const { return root_.At("home/tester/Desktop/"); }
    // The menu files and icons of the two scopes, as the installation writes them.
    std::string MenuFile(bool allUsers) const {
        // With allUsers set, the system-wide path under etc/xdg is chosen; otherwise the user's
        // path under home/tester/.config is used.
        return allUsers ? root_.At("etc/xdg/menus/applications-merged/wexa.menu")
                        : root_.At("home/tester/.config/menus/applications-merged/wexa.menu");
    }
    std::string DirectoryFile(bool allUsers) const {
        return root_.At(allUsers ? "usr/local/share/desktop-directories/wexa.directory"
                                 : "home/tester/.local/share/desktop-directories/wexa.directory");
    }
    std::string IconTheme(bool allUsers) const {
        return root_.At(allUsers ? "usr/local/share/icons/hicolor/"
                                 : "home/tester/.local/share/icons/hicolor/");
    }
    // Every link, menu file, directory entry and icon anywhere under the root, relative.
    std::vector<std::string> DesktopFilesLeft() const {
        // The whole root is walked and filtered by extension only, so a leftover anywhere,
        // including media or opt, is reported. Sorting lets the result be compared with a literal
        // vector.
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".desktop" || extension == ".menu" || extension == ".directory" ||
                extension == ".svg")
                left.push_back(fs::relative(entry.path(), root_.path()).string());
        }
        std::sort(left.begin(), left.end());
        return left;
    }
    // The uninstaller's program removal, as the uninstall wizard runs it.
    void Uninstall() {
        // RemoveProgram takes its inputs from SetupState, so the folder and display name are set
        // first. The ASSERT inside this void helper ends only the helper, and the calling test
        // continues after a failed removal.
        SetupState.softwarePath = P();
        SetupState.displayName = SetupState.longName + " " + SetupState.setupVersion;
        ActiveStepList().Clear();
        ASSERT_TRUE(RemoveProgram());
    }

    test::TempRoot root_;
    std::string setup_;
    InstallChoices choices_;
};

TEST_F(ProgramInstall, WritesProgramSetupLoginLinksAndTheListInItsOrder) {
    // The four flags, as the tests bear them out, are: menu links, desktop link, autostart link,
    // and all users instead of the current user.
    choices_.options = {true, true, true, false};
    ASSERT_TRUE(InstallProgram(choices_));
    const std::string menu = UserMenu();
    // The step lines are compared in full and in order. Seven menu links are expected below but
    // only five menu step lines appear here, so step lines do not map one-to-one onto links.
    EXPECT_EQ(Steps(), (std::vector<std::string>{
                           "Starte Software-Installation [0]",
                           "Speichern der Software in " + P() + " -> ok [147]",
                           "Setup nach " + P() + " kopieren -> ok [147]",
                           "Logindaten speichern -> ok [147]",
                           "Ausgewählte Optionen umsetzen [0]",
                           "Links im Startmenü anlegen: erstellen -> ok [147]",
                           "Links im Startmenü anlegen: erstellen -> ok [147]",
                           "Links im Startmenü anlegen: erstellen -> ok [147]",
                           "Links im Startmenü anlegen: erstellen -> ok [147]",
                           "Links im Startmenü anlegen: erstellen -> ok [147]",
                           "Link auf dem Desktop anlegen: erstellen -> ok [147]",
                           "Link im Autostart anlegen: erstellen -> ok [147]",
                           "Registry: Deinstallationseintrag Software -> ok [147]",
                           "install.log für Deinstallation speichern -> ok [147]",
                       }));
    const std::vector<std::string> links = {
        menu + "Zelvo Verbindomat.desktop",
        menu + "Homepage besuchen.desktop",
        menu + "Hilfe anzeigen.desktop",
        menu + "Fernwartung aufrufen.desktop",
        menu + "Datenbank reparieren.desktop",
        menu + "Zelvo Verbindomat mit Logmodus.desktop",
        menu + "Zelvo Verbindomat entfernen.desktop",
        UserDesktop() + "Zelvo Verbindomat.desktop",
        UserAutostart() + "Zelvo Verbindomat.desktop",
    };
    // The list starts with the folder line, then the files in the order they are written; the
    // links follow after Tavo.ini in the order of the links vector.
    std::vector<std::string> expected = {
        "Pfad " + P(),
        "Datei " + P() + "Tavo",
        "Datei " + P() + "Tavo.log",
        "Datei " + P() + "sarn.chm",
        "Datei " + P() + "tavosetup",
        "Datei libmysql.so",
        "Datei Tavo.old",
        "Datei " + P() + "Tavo.ini",
    };
    for (const auto& link : links) expected.push_back("Datei " + link);
    EXPECT_EQ(ListLines(), expected);

    // Only sizes are compared: the program must match the built product binary and the setup copy
    // must match the setup file made in SetUp.
    EXPECT_EQ(fs::file_size(P() + "Tavo"), fs::file_size(TAVO_PRODUCT_BINARY));
    EXPECT_EQ(fs::file_size(P() + "tavosetup"), fs::file_size(setup_));
    // X_OK checks that the effective user may execute the installed program, so the mode bits must
    // have been set.
    EXPECT_EQ(::access((P() + "Tavo").c_str(), X_OK), 0);
    for (const auto& link : links) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(fs::exists(link));
        EXPECT_EQ(ValidatorComplaints(link), "");
        // Each link names the icon by theme name, without a path or extension, so the icon must be
        // installed into the icon theme checked below.
        EXPECT_NE(test::ReadFile(link).find("\nIcon=zelvo-tavo\n"), std::string::npos);
    }
    // Targets and parameters as the links start them.
    EXPECT_NE(test::ReadFile(menu + "Datenbank reparieren.desktop")
                  .find("Exec=" + P() + "Tavo /repair\n"),
              std::string::npos);
    EXPECT_NE(test::ReadFile(menu + "Zelvo Verbindomat entfernen.desktop")
                  .find("Exec=" + P() + "tavosetup /uninstall\n"),
              std::string::npos);
    // The home page is an application that opens the address, filed into the group's menu.
    const std::string homepage = test::ReadFile(menu + "Homepage besuchen.desktop");
    EXPECT_NE(homepage.find("Type=Application\nExec=xdg-open http://www.zelvo.de\n"),
              std::string::npos)
        << homepage;
    EXPECT_NE(homepage.find("Categories=X-WEXA;\n"), std::string::npos) << homepage;
    // The icon the links name and the one menu folder that gathers the group.
    EXPECT_TRUE(fs::exists(
        root_.At("home/tester/.local/share/icons/hicolor/scalable/apps/zelvo-tavo.svg")));
    // The merged menu file in the user's config gathers the group by its category, which each link
    // carries in its Categories line.
    const std::string menuFile =
        test::ReadFile(root_.At("home/tester/.config/menus/applications-merged/wexa.menu"));
    EXPECT_NE(menuFile.find("<Name>WEXA</Name>"), std::string::npos);
    EXPECT_NE(menuFile.find("<Category>X-WEXA</Category>"), std::string::npos);
    EXPECT_NE(test::ReadFile(menu + "Fernwartung aufrufen.desktop").find("Categories=X-WEXA;\n"),
              std::string::npos);
    EXPECT_EQ(ValidatorComplaints(
                  root_.At("home/tester/.local/share/desktop-directories/wexa.directory")),
              "");
}

// The files written after installation overwrite files the list names, one with a full path and
// one by bare name. Removal must still delete every one of them, because the program folder itself
// has to be gone afterwards.
TEST_F(ProgramInstall, TheUninstallerRemovesWhatTheListNames) {
    choices_.options = {true, true, true, false};
    ASSERT_TRUE(InstallProgram(choices_));
    test::WriteFile(P() + "Tavo.log", "vom Programm geschrieben");
    test::WriteFile(P() + "libmysql.so", "vom Programm abgelegt");
    // The step list is cleared before removal so that only the removal's lines are searched for a
    // "not deleted" report.
    ActiveStepList().Clear();
    EXPECT_TRUE(ProcessInstallLog(P() + "install.log"));
    for (const auto& step : Steps())
        EXPECT_EQ(step.find("nicht gelöscht"), std::string::npos) << step;
    EXPECT_FALSE(fs::exists(P()));
    EXPECT_FALSE(fs::exists(UserMenu()));
    EXPECT_FALSE(fs::exists(UserDesktop() + "Zelvo Verbindomat.desktop"));
    EXPECT_FALSE(fs::exists(UserAutostart() + "Zelvo Verbindomat.desktop"));
}

// What the links need besides the uninstall list (the menu group's files, the icon) goes
// with the program as well, for the user and for all users.
TEST_F(ProgramInstall, InstallAndRemoveLeaveNoLinkMenuFileOrIcon) {
    // Both scopes run in one fixture: the user scope first, then all users. The folder is
    // recreated each round because the previous round's uninstall removed it.
    for (const bool allUsers : {false, true}) {
        SCOPED_TRACE(allUsers ? "für alle Benutzer" : "für den Benutzer");
        fs::create_directories(P());
        choices_.options = {true, true, true, allUsers};
        ASSERT_TRUE(InstallProgram(choices_));
        ASSERT_TRUE(fs::exists(MenuFile(allUsers)));
        ASSERT_TRUE(fs::exists(DirectoryFile(allUsers)));
        ASSERT_TRUE(fs::exists(IconTheme(allUsers) + "scalable/apps/zelvo-tavo.svg"));
        Uninstall();
        EXPECT_EQ(DesktopFilesLeft(), std::vector<std::string>{});
        // Both scopes are checked after each round, so the empty parent folders
        // (applications-merged, desktop-directories) and the whole hicolor theme folder must be
        // removed, not just the files in them.
        for (const bool scope : {false, true}) {
            EXPECT_FALSE(fs::exists(fs::path(MenuFile(scope)).parent_path()));
            EXPECT_FALSE(fs::exists(fs::path(DirectoryFile(scope)).parent_path()));
            EXPECT_FALSE(fs::exists(IconTheme(scope)));
        }
        EXPECT_FALSE(fs::exists(UserMenu()));
        EXPECT_FALSE(fs::exists(CommonMenu()));
        EXPECT_FALSE(fs::exists(P()));
        const auto steps = Steps();
        // This exact string is matched, with "Ok" capitalised, unlike the "ok" in the install step
        // lines.
        EXPECT_NE(
            std::find(steps.begin(), steps.end(), MenuFile(allUsers) + " löschen -> Ok [147]"),
            steps.end());
    }
}

// The group the sibling product shares keeps its menu file and directory entry while a link
// of the sibling is left in it; the entry then names no icon that is gone, but one of the
// sibling's stays as it is.
TEST_F(ProgramInstall, TheSiblingsLinkKeepsTheGroupsFiles) {
    // Menu links only, for all users, so only the common group folder and the system menu files
    // are written.
    choices_.options = {true, false, false, true};
    ASSERT_TRUE(InstallProgram(choices_));
    const std::string sibling = CommonMenu() + "Sarn.desktop";
    // A link of another product with the same category keeps the group in use after this program
    // is removed.
    test::WriteFile(sibling,
                    "[Desktop Entry]\nType=Application\nName=Sarn\nExec=/opt/Sarn/Sarn\n"
                    "Categories=X-WEXA;\n");
    Uninstall();
    // Only the other product's link and the group's menu and directory files may remain; this
    // program's links and its icon are gone.
    EXPECT_EQ(DesktopFilesLeft(), (std::vector<std::string>{
                                      "etc/xdg/menus/applications-merged/wexa.menu",
                                      "usr/local/share/applications/WEXA/Sarn.desktop",
                                      "usr/local/share/desktop-directories/wexa.directory",
                                  }));
    EXPECT_NE(test::ReadFile(MenuFile(true)).find("<Category>X-WEXA</Category>"),
              std::string::npos);
    const std::string directory = test::ReadFile(DirectoryFile(true));
    EXPECT_NE(directory.find("\nName=WEXA\n"), std::string::npos);
    // The directory entry is rewritten without an Icon line, because the icon it named was removed
    // with the program.
    EXPECT_EQ(directory.find("Icon="), std::string::npos) << directory;
    EXPECT_EQ(ValidatorComplaints(DirectoryFile(true)), "");
    // The user's group held only the service links: its files are gone.
    EXPECT_FALSE(fs::exists(MenuFile(false)));
    EXPECT_FALSE(fs::exists(DirectoryFile(false)));

    // The sibling's setup wrote the entry last, with its own icon: it stays word for word.
    fs::create_directories(P());
    // Second round: install again, then replace the directory entry with one naming an icon of the
    // other product.
    ASSERT_TRUE(InstallProgram(choices_));
    const std::string siblings =
        "[Desktop Entry]\nVersion=1.0\nType=Directory\nName=WEXA\nIcon=sarn\n";
    test::WriteFile(DirectoryFile(true), siblings);
    Uninstall();
    // A directory entry whose icon is not this program's is left byte for byte, while this
    // program's theme folder for all users is removed.
    EXPECT_EQ(test::ReadFile(DirectoryFile(true)), siblings);
    EXPECT_TRUE(fs::exists(MenuFile(true)));
    EXPECT_TRUE(fs::exists(sibling));
    EXPECT_FALSE(fs::exists(IconTheme(true)));
}

// With all users selected, the four general links go into the common menu and the three service
// links (repair, log mode, removal) stay in the user's menu.
TEST_F(ProgramInstall, ForAllUsersOnlyTheServiceLinksStayInTheUsersMenu) {
    choices_.options = {true, false, true, true};
    ASSERT_TRUE(InstallProgram(choices_));
    for (const char* name :
         {"Zelvo Verbindomat", "Homepage besuchen", "Hilfe anzeigen", "Fernwartung aufrufen"}) {
        EXPECT_TRUE(fs::exists(CommonMenu() + name + ".desktop")) << name;
        EXPECT_FALSE(fs::exists(UserMenu() + name + ".desktop")) << name;
    }
    for (const char* name : {"Datenbank reparieren", "Zelvo Verbindomat mit Logmodus",
                             "Zelvo Verbindomat entfernen"}) {
        EXPECT_TRUE(fs::exists(UserMenu() + name + ".desktop")) << name;
        EXPECT_FALSE(fs::exists(CommonMenu() + name + ".desktop")) << name;
    }
    EXPECT_TRUE(fs::exists(root_.At("etc/xdg/autostart/Zelvo Verbindomat.desktop")));
    EXPECT_TRUE(fs::exists(root_.At("etc/xdg/menus/applications-merged/wexa.menu")));
    EXPECT_TRUE(fs::exists(root_.At("usr/local/share/icons/hicolor/scalable/apps/zelvo-tavo.svg")));
    const auto lines = ListLines();
    // The common autostart link is the last line written to the list.
    EXPECT_EQ(lines.back(), "Datei " + root_.At("etc/xdg/autostart/Zelvo Verbindomat.desktop"));
}

TEST_F(ProgramInstall, NoOptionsGiveTheTwoLinesAndNoLinkInTheList) {
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    const auto steps = Steps();
    const auto options = std::find(steps.begin(), steps.end(), "Ausgewählte Optionen umsetzen [0]");
    ASSERT_NE(options, steps.end());
    // The options header must be followed directly by the no-options line and then by the registry
    // step, with no link step between them.
    EXPECT_EQ(*(options + 1), "Es wurden keine Optionen gewählt [0]");
    EXPECT_EQ(*(options + 2), "Registry: Deinstallationseintrag Software -> ok [147]");
    const auto lines = ListLines();
    // Eight lines: the folder line plus the seven file lines the first test lists up to Tavo.ini,
    // with no link lines.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines.back(), "Datei " + P() + "Tavo.ini");
    // Without menu links not even the user's applications folder is created.
    EXPECT_FALSE(fs::exists(root_.At("home/tester/.local/share/applications")));
}

// A regular file placed at the autostart path makes it impossible to create a folder or link
// there.
TEST_F(ProgramInstall, ALinkThatCannotBeWrittenIsAnErrorLineAndNotListed) {
    // A file where the user's autostart folder belongs.
    fs::create_directories(root_.At("home/tester/.config"));
    test::WriteFile(root_.At("home/tester/.config/autostart"), "kein Ordner");
    choices_.options = {false, true, true, true};
    // The first run is for all users, so the desktop and autostart links go to places the blocking
    // file does not affect.
    ASSERT_TRUE(InstallProgram(choices_));
    const auto steps = Steps();
    // For all users the desktop is the desktop user's own, which exists.
    EXPECT_EQ(std::find(steps.begin(), steps.end(),
                        "Link auf dem Desktop anlegen: erstellen -> Fehler [149]"),
              steps.end());
    // The second run is for the user and autostart only, so it hits the blocked folder.
    choices_.options = {false, false, true, false};
    ActiveStepList().Clear();
    ASSERT_TRUE(InstallProgram(choices_));
    const auto again = Steps();
    EXPECT_NE(std::find(again.begin(), again.end(),
                        "Link im Autostart anlegen: erstellen -> Fehler [149]"),
              again.end());
    // The link that failed is not listed; the ones the first run made (the desktop and the
    // common autostart folder) stay listed, or nothing would remove them.
    const auto lines = ListLines();
    // Nothing under the user's config folder may be listed, so the failed autostart link left no
    // line.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("/home/tester/.config/"), std::string::npos) << line;
    // Exactly two link lines remain, the desktop link and the common autostart link, which shows
    // that the second run kept the first run's list lines.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find(".desktop") != std::string::npos;
                            }),
              2);
}

// The setup copy already sits at its destination and is itself the payload source, so copying it
// would copy the file onto itself.
TEST_F(ProgramInstall, FromTheProgramFolderItselfNothingIsCopiedButTheCopyIsListed) {
    fs::copy_file(setup_, P() + "tavosetup");
    SetPayloadSourceFile(P() + "tavosetup");
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    for (const auto& step : Steps()) EXPECT_EQ(step.find("kopieren"), std::string::npos) << step;
    const auto lines = ListLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Datei " + P() + "tavosetup"), lines.end());
}

// What the installation was about to write is on record before it is written: the list names
// the folder and the program, and the entry stays marked as an installation in progress.
TEST_F(ProgramInstall, WithoutItsMainProgramTheInstallationFailsAndItsStartIsOnRecord) {
    // A payload executable built with only a program part carries no main program, so the first
    // save step must fail.
    std::string error;
    test::WriteFile(root_.At("program"), "setup program part");
    ASSERT_TRUE(BuildPayloadExecutable(root_.At("program"), {}, root_.At("empty-setup"), error));
    SetPayloadSourceFile(root_.At("empty-setup"));
    EXPECT_FALSE(InstallProgram(choices_));
    EXPECT_EQ(Steps().back(), "Speichern der Software in " + P() + " -> Fehler [149]");
    EXPECT_FALSE(fs::exists(P() + "Tavo"));
    // The list already names the folder and the program although the program was never written:
    // the list lines are recorded before the writing.
    EXPECT_EQ(ListLines(), (std::vector<std::string>{"Pfad " + P(), "Datei " + P() + "Tavo"}));
    EXPECT_TRUE(InstallationUnfinished(kProductUninstallKey));
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kProductUninstallKey)));
    EXPECT_EQ(reg.ReadString("Pfad"), P());
    // The uninstall command is the setup copy in the program folder plus "/uninstall" and "/"
    // followed by the short name set in SetUp.
    EXPECT_EQ(reg.ReadString("UninstallString"), P() + "tavosetup /uninstall /Tavo");
}

// An installation killed half-way left a list that ends in a cut-off line: the next run keeps
// the whole lines, drops the cut one and adds its own after them, each line once.
TEST_F(ProgramInstall, TheListOfAnInterruptedRunIsKeptAndCompleted) {
    // The existing list ends in a fragment with no CR LF, as a run cut off in the middle of a line
    // would leave it.
    test::WriteFile(P() + "install.log",
                    "Pfad " + P() + "\r\nDatei " + P() + "Alt.desktop\r\nDatei " + P() + "Ta");
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    const auto lines = ListLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Pfad " + P());
    EXPECT_EQ(lines[1], "Datei " + P() + "Alt.desktop");
    EXPECT_EQ(lines[2], "Datei " + P() + "Tavo");
    // The folder line from the old list is not added a second time, and the cut fragment is
    // dropped.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pfad " + P()), 1);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Datei " + P() + "Ta"), lines.end());
    // The routine around it says when the whole installation has finished.
    EXPECT_TRUE(InstallationUnfinished(kProductUninstallKey));
}

TEST_F(ProgramInstall, TheLoginFileIsPrivateCompressedAndReadBack) {
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    const std::string file = P() + "Tavo.ini";
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    // The 07777 mask includes the setuid, setgid and sticky bits, so the mode must be exactly
    // owner read and write.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    const std::string bytes = test::ReadFile(file);
    EXPECT_EQ(bytes.find("Geheim-Passwort-42"), std::string::npos);
    // Neither the password nor the key word appears in the stored bytes, so the file is not plain
    // key-value text; ReadLoginData must still decode it.
    EXPECT_EQ(bytes.find("Password"), std::string::npos);
    const auto login = ReadLoginData(file);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->host, "127.0.0.1");
    EXPECT_EQ(login->port, 3307);
    EXPECT_EQ(login->user, "tavo");
    EXPECT_EQ(login->password, "Geheim-Passwort-42");
    // The collected log must not contain the password, even though logging is active during the
    // save.
    EXPECT_EQ(AppInfo.LogBuffer->find("Geheim-Passwort-42"), std::string::npos);

    // A later installation makes an opened-up file private again and keeps it whole.
    ::chmod(file.c_str(), 0644);
    // After the mode was opened to 0644, a second run with a new password must restore 0600 and
    // store the new value.
    choices_.login.password = "Neues-Passwort-7";
    ASSERT_TRUE(InstallProgram(choices_));
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadLoginData(file)->password, "Neues-Passwort-7");
    EXPECT_EQ(AppInfo.LogBuffer->find("Neues-Passwort-7"), std::string::npos);
}

// A symbolic link in place of the login file points at a file outside the program folder.
TEST_F(ProgramInstall, ALinkInPlaceOfTheLoginFileIsNeitherReadNorFollowed) {
    const std::string secret = root_.At("secret.ini");
    test::WriteFile(secret, "[Info]\r\nHost=fremd\r\n");
    fs::create_symlink(secret, P() + "Tavo.ini");
    TInstallList list;
    EXPECT_TRUE(SaveLoginData(P(), choices_.login, list));
    // The link itself is replaced by a regular file, and the file it pointed to keeps its content.
    EXPECT_FALSE(fs::is_symlink(P() + "Tavo.ini"));
    EXPECT_EQ(test::ReadFile(secret), "[Info]\r\nHost=fremd\r\n");
    EXPECT_EQ(ReadLoginData(P() + "Tavo.ini")->host, "127.0.0.1");
}

TEST_F(ProgramInstall, RootInstallingForADesktopUserHandsHimTheLoginFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    // The old SUDO_UID is saved and restored before the ASSERT below, so a failing save does not
    // leave the test's uid set for later tests.
    const char* old = std::getenv("SUDO_UID");
    const std::string previous = old ? old : "";
    ::setenv("SUDO_UID", "65534", 1);
    TInstallList list;
    const bool saved = SaveLoginData(P(), choices_.login, list);
    if (old)
        ::setenv("SUDO_UID", previous.c_str(), 1);
    else
        ::unsetenv("SUDO_UID");
    ASSERT_TRUE(saved);
    struct stat st {};
    ASSERT_EQ(::lstat((P() + "Tavo.ini").c_str(), &st), 0);
    // The file's owner is the uid taken from SUDO_UID, not root, and its mode is still private.
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ProgramInstall, TheUninstallEntryKeepsItsDateAndRewritesNothingUnchanged) {
    RegisterProgramUninstallEntry(P());
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    const struct {
        const char* name;
        std::string value;
    } values[] = {
        {"DisplayName", "Zelvo Verbindomat"},
        {"DisplayIcon", P() + "tavosetup"},
        {"UninstallString", P() + "tavosetup /uninstall /Tavo"},
        {"Pfad", P()},
        {"Version", "2026.12 Build 1"},
    };
    for (const auto& v : values) EXPECT_EQ(reg.ReadString(v.name), v.value) << v.name;
    const auto installed = reg.ReadString("Installiert");
    ASSERT_TRUE(installed);
    // The install date is stored as text of ten characters in day.month.year form.
    EXPECT_EQ(installed->size(), 10u);  // DD.MM.YYYY
    reg.CloseKey();
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // An older date is written into the entry so that any later rewrite of the date would be
    // visible.
    ASSERT_TRUE(reg.WriteString("Installiert", "01.02.2020"));
    reg.CloseKey();

    // Unchanged values leave the store untouched.
    const std::string store = platform::RegistryFileFor(platform::RegHive::LocalMachine);
    // The store file's time and size are taken before the second registration; if they are
    // unchanged afterwards, nothing was written when no value differed.
    const auto before = fs::last_write_time(store);
    const auto sizeBefore = fs::file_size(store);
    ActiveStepList().Clear();
    RegisterProgramUninstallEntry(P());
    // Even when nothing is written, the registration still reports its one step line.
    EXPECT_EQ(Steps(),
              std::vector<std::string>{"Registry: Deinstallationseintrag Software -> ok [147]"});
    EXPECT_EQ(fs::last_write_time(store), before);
    EXPECT_EQ(fs::file_size(store), sizeBefore);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString("Installiert"), "01.02.2020");

    // A changed version rewrites the Version value but keeps the earlier install date.
    SetupState.setupVersion = "2027.01 Build 1";
    RegisterProgramUninstallEntry(P());
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString("Version"), "2027.01 Build 1");
    EXPECT_EQ(reg.ReadString("Installiert"), "01.02.2020");
}

TEST_F(ProgramInstall, UpdateUninstallInfoWritesTheUpdatesValues) {
    UpdateUninstallInfo(P());
    EXPECT_EQ(Steps(), std::vector<std::string>{
                           "Windows-Registry: Informationen aktualisieren -> ok [147]"});
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_EQ(reg.ReadString("Pfad"), P());
    EXPECT_EQ(reg.ReadString("InstallLocation"), P());
    EXPECT_EQ(reg.ReadString("Version"), "2026.12 Build 1");
    EXPECT_EQ(reg.ReadString("URLInfoAbout"), "www.zelvo.de");
    EXPECT_EQ(reg.ReadString("Publisher"), "Zelvo");
    // NoModify and NoRepair are stored as integers 1, not as strings.
    EXPECT_EQ(reg.ReadInteger("NoModify"), 1);
    EXPECT_EQ(reg.ReadInteger("NoRepair"), 1);
}

TEST_F(ProgramInstall, EnsureDirectoryReportsAnExistingOrCreatedFolder) {
    EXPECT_TRUE(EnsureDirectory(P()));
    const std::string deeper = root_.At("opt/neu/tiefer/");
    EXPECT_TRUE(EnsureDirectory(deeper));
    EXPECT_TRUE(fs::is_directory(deeper));
    EXPECT_EQ(Steps(),
              (std::vector<std::string>{
                  "Verzeichnis " + P() + " existiert [147]",
                  "Verzeichnis " + deeper + " existiert noch nicht. Anlegen... -> ok [147]",
              }));
    // A regular file at opt/datei makes any folder beneath it impossible to create.
    test::WriteFile(root_.At("opt/datei"), "x");
    // The failure must raise the scripted prompt whose text contains the given sentence.
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt notice{"Verzeichnis konnte nicht erstellt werden.", 0};
    notice.textContains = true;
    prompts.Expect(notice);
    EXPECT_FALSE(EnsureDirectory(root_.At("opt/datei/unter/")));
    EXPECT_EQ(Steps().back(), "Verzeichnis " + root_.At("opt/datei/unter/") +
                                  " existiert noch nicht. Anlegen... -> Fehler [149]");
}

// A full disk under the registry or under the program folder: the part stops before it writes
// what no entry or list would name, and its step line names the full disk instead of an "ok".
TEST_F(ProgramInstall, StopsBeforeWritingWhenItsEntryOrListCannotBeMade) {
    // Two cases: the registry store's folder and the program folder are each placed on a full
    // disk.
    const struct {
        const char* where;
        std::string folder;
    } cases[] = {{"registry", root_.At("var/lib/tavo/registry")}, {"program", P()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        fs::create_directories(c.folder);
        test::ScratchMount disk;
        // A 1 MB tmpfs is mounted over the folder; mounting needs privileges, and without them the
        // ASSERT ends the test.
        ASSERT_TRUE(disk.MountTmpfs(c.folder, "1M"));
        platform::Registry(platform::RegHive::LocalMachine).CanWrite();
        ASSERT_FALSE(test::FillUp(c.folder).empty());
        ActiveStepList().Clear();
        EXPECT_FALSE(InstallProgram(choices_));
        const std::vector<std::string> steps = Steps();
        EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const std::string& line) {
            return line.find("ist voll") != std::string::npos;
        })) << testing::PrintToString(steps);
        EXPECT_FALSE(fs::exists(P() + "Tavo"));
        EXPECT_FALSE(fs::exists(P() + "tavosetup"));
        // When the registry cannot be written, not even the list is written, because the entry is
        // made before the list.
        if (std::string(c.where) == "registry") EXPECT_FALSE(fs::exists(P() + "install.log"));
        disk.Unmount();
        // The key is deleted so that the next case and later tests start without an uninstall
        // entry.
        platform::Registry(platform::RegHive::LocalMachine).DeleteKey(kKey);
    }
}

}  // namespace
}  // namespace tavo
