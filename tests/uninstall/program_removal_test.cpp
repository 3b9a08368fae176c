// Program removal under a private root: the uninstall list, the links, the registry entry.
#include "uninstall/program_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/links.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "platform/sqlite_db.h"
#include "shell/installed_product.h"
#include "shell/setup_state.h"
#include "shell/step_list.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"
#include "uninstall/install_log.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Clears the shared step list before and after each test, sets the names used in messages and
// questions, and creates the list's folder; dir_ ends in '/', because every path is built by
// appending to it.
class ProgramRemovalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ActiveStepList().Clear();
        SetupState.shortName = "Tavo";
        SetupState.longName = "Zelvo Verbindomat";
        SetupState.displayName = "Zelvo Verbindomat 2026.12 (Build 1)";
        dir_ = root_.At("opt/P/");
        fs::create_directories(dir_);
    }
    void TearDown() override { ActiveStepList().Clear(); }

    // Creates the missing parent folders first.
    void Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, "x");
    }
    // The list, written as the installation writes it: CR LF after every line.
    std::string WriteList(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\r\n";
        test::WriteFile(dir_ + "install.log", text);
        return dir_ + "install.log";
    }
    // Gives each step as its caption plus its state number, so one comparison checks both.
    static std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& line : ActiveStepList().Lines())
            out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
        return out;
    }

    test::TempRoot root_;
    std::string dir_;
};

// Listed files go in reverse list order, then the list itself, then the folders they leave empty,
// up to and including the list's own folder.
TEST_F(ProgramRemovalTest, RemovesTheListedFilesAndTheFoldersTheyLeaveEmpty) {
    Touch(dir_ + "a.exe");
    Touch(dir_ + "sub/b.dat");
    const std::string list =
        WriteList({"Pfad " + dir_, "Datei " + dir_ + "a.exe", "Datei " + dir_ + "sub/b.dat"});
    EXPECT_TRUE(ProcessInstallLog(list));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           dir_ + "sub/b.dat löschen -> Ok [147]",
                           dir_ + "a.exe löschen -> Ok [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                       }));
    EXPECT_FALSE(fs::exists(dir_)) << "the upward clean-up removes the emptied folder";
    EXPECT_TRUE(fs::exists(root_.At("opt"))) << "nothing above the list's folder goes";
}

// "Pfad" and "Datei" are matched in any case and an unknown word such as "Kommentar" is skipped
// silently; the unlisted user file keeps sub/ and dir_, and empty folders go without a line of
// their own.
TEST_F(ProgramRemovalTest, AUserFileKeepsItsFolderAndEveryFolderAboveWithoutALine) {
    Touch(dir_ + "a.exe");
    Touch(dir_ + "sub/deeper/b.dat");
    Touch(dir_ + "sub/eigene.txt");
    const std::string list =
        WriteList({"pfad " + dir_, "PFAD " + dir_ + "sub/", "Pfad " + dir_ + "sub/deeper/",
                   "DATEI " + dir_ + "a.exe", "datei " + dir_ + "sub/deeper/b.dat", "Kommentar"});
    EXPECT_TRUE(ProcessInstallLog(list));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           dir_ + "sub/deeper/b.dat löschen -> Ok [147]",
                           dir_ + "a.exe löschen -> Ok [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                       }));
    EXPECT_FALSE(fs::exists(dir_ + "sub/deeper"));
    EXPECT_TRUE(fs::exists(dir_ + "sub/eigene.txt"));
}

// An empty listed folder goes with its empty subfolders, deepest first, each with a "gelöscht."
// line.
TEST_F(ProgramRemovalTest, AnEmptyListedFolderTreeGoesWithALine) {
    fs::create_directories(dir_ + "leer/tief");
    const std::string list = WriteList({"Pfad " + dir_ + "leer/"});
    EXPECT_TRUE(ProcessInstallLog(list));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           dir_ + "leer/tief/ gelöscht. [147]",
                           dir_ + "leer/ gelöscht. [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                       }));
}

// An absolute path outside, a relative "../x", a path through a link that leads out, a ".." escape
// and an outside folder are each refused with state 148, while the file inside is still deleted
// and the result is false.
TEST_F(ProgramRemovalTest, NeverDeletesWhatLiesOutsideTheListsFolder) {
    Touch(root_.At("etc/passwd"));
    Touch(root_.At("opt/x"));
    Touch(root_.At("data/secret"));
    fs::create_directories(root_.At("leer"));
    fs::create_symlink(root_.At("data"), dir_ + "out");
    const std::vector<std::string> outside{
        root_.At("etc/passwd"), "../x", dir_ + "out/secret", dir_ + "../x", root_.At("leer/"),
    };
    for (const std::string& path : outside) {
        ActiveStepList().Clear();
        Touch(dir_ + "a.exe");
        const std::string list = WriteList(
            {path.back() == '/' ? "Pfad " + path : "Datei " + path, "Datei " + dir_ + "a.exe"});
        EXPECT_FALSE(ProcessInstallLog(list)) << path;
        // A relative path is shown joined to the list's folder.
        const std::string shown = path[0] == '/' ? path : dir_ + path;
        EXPECT_EQ(Lines(),
                  (std::vector<std::string>{
                      dir_ + "a.exe löschen -> Ok [147]",
                      shown + " nicht gelöscht (außerhalb des Installationsverzeichnisses) [148]",
                      dir_ + "install.log löschen -> Ok [147]",
                  }))
            << path;
        // Restores the folder and the link in case the clean-up removed them, so the next case
        // starts the same way.
        fs::create_directories(dir_);
        if (!fs::exists(dir_ + "out")) fs::create_symlink(root_.At("data"), dir_ + "out");
    }
    ASSERT_TRUE(fs::exists(root_.At("etc/passwd")));
    ASSERT_TRUE(fs::exists(root_.At("opt/x")));
    ASSERT_TRUE(fs::exists(root_.At("data/secret")));
    ASSERT_TRUE(fs::exists(root_.At("leer")));

    // The machine's own file, only once the same line under the root was refused above.
    ActiveStepList().Clear();
    // The same refusal holds for a real system file, which must still exist afterwards.
    const std::string list = WriteList({"Datei /etc/passwd"});
    EXPECT_FALSE(ProcessInstallLog(list));
    EXPECT_EQ(Lines().front(),
              "/etc/passwd nicht gelöscht (außerhalb des Installationsverzeichnisses) [148]");
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// A bare name means the file beside the list, not one in the working directory: the working
// directory is switched to a folder holding the same names, and those files must survive.
TEST_F(ProgramRemovalTest, ABareNameMeansTheFileBesideTheList) {
    const std::string work = root_.At("work/");
    Touch(work + "libmysql.so");
    Touch(work + "Tavo.old");
    Touch(dir_ + "libmysql.so");
    // The listed Tavo.old does not exist beside the list, and a missing file gives no line.
    const std::string list = WriteList({"Datei libmysql.so", "Datei Tavo.old"});
    const std::string old = fs::current_path().string();
    fs::current_path(work);
    EXPECT_TRUE(ProcessInstallLog(list));
    fs::current_path(old);
    EXPECT_TRUE(fs::exists(work + "libmysql.so"));
    EXPECT_TRUE(fs::exists(work + "Tavo.old"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           dir_ + "libmysql.so löschen -> Ok [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                       }));
}

// Without the list the user is told once (answered with button 0) and removal goes on; the only
// line is about the uninstall entry, and the result is still true.
TEST_F(ProgramRemovalTest, AMissingListIsToldAndTheRestStillGoes) {
    test::ScriptedPrompts prompts;
    prompts.Expect(
        test::ExpectedPrompt("Die Datei \"" + dir_ + "install.log\" existiert nicht.", 0));
    SetupState.softwarePath = dir_;
    EXPECT_TRUE(RemoveProgram());
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Uninstalleintrag der Software existiert nicht [147]"}));
}

// Holding the product lock makes RemoveProgram ask to end the product: button 0 asks again, button
// 1 gives up with false and nothing deleted.
TEST_F(ProgramRemovalTest, WaitsForTheRunningProductOrGivesUp) {
    SetupState.softwarePath = dir_;
    Touch(dir_ + "a.exe");
    WriteList({"Datei " + dir_ + "a.exe"});
    auto running = platform::NamedLock::TryAcquire(ProductLockName(), platform::LockPlace::Shared);
    ASSERT_TRUE(running.has_value());
    const std::string question =
        "Beenden Sie das Programm Zelvo Verbindomat 2026.12 (Build 1) um die Deinstallation "
        "fortzusetzen.";
    {
        test::ScriptedPrompts prompts;
        prompts.Expect(question, 0).Expect(question, 1);  // "wiederholen", then cancel
        EXPECT_FALSE(RemoveProgram());
        EXPECT_TRUE(fs::exists(dir_ + "a.exe")) << "nothing goes while the product runs";
    }
    // The user ends the product and closes the question: the next probe finds it gone.
    int asked = 0;
    // SetPromptHandler returns the handler before it, which is put back afterwards; this handler
    // releases the lock and closes the question with -1, after which the next check finds the lock
    // free.
    const PromptHandler old = SetPromptHandler([&](const DialogRequest& request) {
        EXPECT_EQ(request.text, question);
        ++asked;
        running.reset();
        return -1;
    });
    EXPECT_TRUE(RemoveProgram());
    SetPromptHandler(old);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(dir_ + "a.exe"));
}

// After the list, RemoveProgram removes the autostart and program group links and then the
// uninstall key. The listed desktop link is deleted although it lies outside the list's folder,
// while notiz.txt beside it is refused, and the result is still true.
TEST_F(ProgramRemovalTest, RemovesLinksAndTheUninstallEntry) {
    SetupState.softwarePath = dir_;
    const std::string desktop = SpecialFolder(16);
    const std::string autostart = SpecialFolder(24);
    const std::string group = SpecialFolder(23) + "WEXA/";
    ASSERT_FALSE(desktop.empty());
    Touch(dir_ + "Tavo");
    Touch(desktop + "Zelvo Verbindomat.desktop");
    Touch(desktop + "notiz.txt");
    Touch(autostart + "Zelvo Verbindomat.desktop");
    Touch(group + "Homepage besuchen.desktop");
    Touch(group + "Zelvo Verbindomat.desktop");
    WriteList({"Pfad " + dir_, "Datei " + dir_ + "Tavo",
               "Datei " + desktop + "Zelvo Verbindomat.desktop", "Datei " + desktop + "notiz.txt"});
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.CreateKey(UninstallKey("Tavo")));

    EXPECT_TRUE(RemoveProgram());
    EXPECT_EQ(
        Lines(),
        (std::vector<std::string>{
            desktop + "notiz.txt nicht gelöscht (außerhalb des Installationsverzeichnisses) [148]",
            desktop + "Zelvo Verbindomat.desktop löschen -> Ok [147]",
            dir_ + "Tavo löschen -> Ok [147]",
            dir_ + "install.log löschen -> Ok [147]",
            "Autostart-Link entfernt [147]",
            "Zelvo Verbindomat-Link entfernt [147]",
            "Homepage besuchen-Link entfernt [147]",
            "Uninstalleintrag der Software aus Registry gelöscht [147]",
        }));
    EXPECT_TRUE(fs::exists(desktop + "notiz.txt"));
    EXPECT_FALSE(fs::exists(autostart + "Zelvo Verbindomat.desktop"));
    EXPECT_FALSE(fs::exists(group + "Homepage besuchen.desktop"));
    EXPECT_FALSE(fs::exists(dir_));
    EXPECT_FALSE(reg.KeyExists(UninstallKey("Tavo")));
}

// A SQLite trigger makes the registry store abort deleting the key; RemoveProgram still returns
// true and ends with an error line.
TEST_F(ProgramRemovalTest, AnEntryThatCannotBeDeletedGivesAnErrorLine) {
    SetupState.softwarePath = dir_;
    WriteList({});
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.CreateKey(UninstallKey("Tavo")));
    reg.CloseKey();
    {
        // The store itself refuses: a trigger that aborts deleting this key.
        auto db = platform::SqliteDb::Open(
            platform::RegistryFileFor(platform::RegHive::LocalMachine), true, false);
        ASSERT_TRUE(db.has_value());
        ASSERT_TRUE(
            db->Exec("CREATE TRIGGER keep BEFORE DELETE ON keys WHEN OLD.name = 'Tavo' "
                     "BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    }
    EXPECT_TRUE(RemoveProgram());
    EXPECT_EQ(Lines().back(),
              "Konnte Uninstalleintrag der Software nicht aus der Registry löschen. [149]");
}

}  // namespace
}  // namespace tavo
