// Program removal under a private root: the uninstall list, the links, the registry entry.
#include "removal/program_removal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/links.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "platform/sqlite_db.h"
#include "removal/install_log.h"
#include "removal/uninstall_run.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Fixture for the removal tests: each test gets its own temporary root with a program folder
// "opt/P/" below it; because ActiveStepList and SetupState are global, SetUp resets them so lines
// and names from one test do not carry into the next.
class ProgramRemovalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ActiveStepList().Clear();
        SetupState.shortName = "Tavo";
        SetupState.longName = "Zelvo Verbindomat";
        SetupState.displayName = "Zelvo Verbindomat 2026.12 (Build 1)";
        // The trailing slash matters: every path here is built by appending to dir_, and step
        // captions and "Pfad" lines are compared as exact strings.
        dir_ = root_.At("opt/P/");
        fs::create_directories(dir_);
    }
    // Clearing again after each test keeps this test's lines from showing up in whatever runs next
    // in the same process.
    void TearDown() override { ActiveStepList().Clear(); }

    // Creates the parent folders first, so a path several levels deep takes one call; each file
    // holds the single byte "x".
    void Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        test::WriteFile(path, "x");
    }
    // The list, written as the installation writes it: CR LF after every line.
    std::string WriteList(const std::vector<std::string>& lines) {
        // An empty vector yields an empty file, which WriteList({}) uses to give RemoveProgram a
        // list that names nothing.
        std::string text;
        for (const auto& line : lines) text += line + "\r\n";
        test::WriteFile(dir_ + "install.log", text);
        return dir_ + "install.log";
    }
    // Renders each recorded step as its caption plus its state number in brackets, so one vector
    // comparison checks texts, states and their order together.
    static std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& line : ActiveStepList().Lines())
            out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
        return out;
    }

    test::TempRoot root_;
    std::string dir_;
};

// Files are handled in reverse of their list order: b.dat, listed last, is deleted first, and the
// list itself goes after every file it names.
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
    // dir_ was named by a "Pfad" line and the run left it empty, so it goes without a step line of
    // its own.
    EXPECT_FALSE(fs::exists(dir_)) << "the upward clean-up removes the emptied folder";
    EXPECT_TRUE(fs::exists(root_.At("opt"))) << "nothing above the list's folder goes";
}

// Keywords match regardless of case here, and a line without a known keyword, such as "Kommentar",
// adds no step line.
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
    // deeper held only the listed b.dat, so it goes; sub still holds the unlisted eigene.txt, so
    // sub and dir_ stay, and neither gets a line.
    EXPECT_FALSE(fs::exists(dir_ + "sub/deeper"));
    EXPECT_TRUE(fs::exists(dir_ + "sub/eigene.txt"));
}

// A listed folder tree that is already empty is removed bottom up, with one "gelöscht." line per
// level: leer/tief/ first, then leer/.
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

// Each outside path must be refused while the in-folder line beside it still goes through, and
// ProcessInstallLog must then return false.
TEST_F(ProgramRemovalTest, NeverDeletesWhatLiesOutsideTheListsFolder) {
    Touch(root_.At("etc/passwd"));
    Touch(root_.At("opt/x"));
    Touch(root_.At("data/secret"));
    fs::create_directories(root_.At("leer"));
    // The link "out" makes dir_ + "out/secret" look like a path inside the list's folder, although
    // it reaches root_/data.
    fs::create_symlink(root_.At("data"), dir_ + "out");
    // Five ways out of the folder: an absolute path elsewhere, a relative "../x", a path through
    // the link, a ".." below dir_, and an outside folder on a "Pfad" line.
    const std::vector<std::string> outside{
        root_.At("etc/passwd"), "../x", dir_ + "out/secret", dir_ + "../x", root_.At("leer/"),
    };
    for (const std::string& path : outside) {
        ActiveStepList().Clear();
        Touch(dir_ + "a.exe");
        // A trailing slash picks a "Pfad" line and anything else a "Datei" line; the outside line
        // comes first, so the reverse order handles a.exe before it.
        const std::string list = WriteList(
            {path.back() == '/' ? "Pfad " + path : "Datei " + path, "Datei " + dir_ + "a.exe"});
        EXPECT_FALSE(ProcessInstallLog(list)) << path;
        // A relative line is shown joined to the list's folder: "../x" appears as dir_ + "../x",
        // the same text as the fourth case.
        const std::string shown = path[0] == '/' ? path : dir_ + path;
        EXPECT_EQ(Lines(),
                  (std::vector<std::string>{
                      dir_ + "a.exe löschen -> Ok [147]",
                      shown + " nicht gelöscht (außerhalb des Installationsverzeichnisses) [148]",
                      dir_ + "install.log löschen -> Ok [147]",
                  }))
            << path;
        // A run may empty and remove dir_; recreating the folder and the link gives every case the
        // same starting state.
        fs::create_directories(dir_);
        if (!fs::exists(dir_ + "out")) fs::create_symlink(root_.At("data"), dir_ + "out");
    }
    // ASSERT stops the test here, before the line naming the machine's own file is tried, if any
    // file under the root was lost.
    ASSERT_TRUE(fs::exists(root_.At("etc/passwd")));
    ASSERT_TRUE(fs::exists(root_.At("opt/x")));
    ASSERT_TRUE(fs::exists(root_.At("data/secret")));
    ASSERT_TRUE(fs::exists(root_.At("leer")));

    // The machine's own file, only once the same line under the root was refused above.
    ActiveStepList().Clear();
    // With a one-line list, the refusal is the first step, ahead of the list's own line.
    const std::string list = WriteList({"Datei /etc/passwd"});
    EXPECT_FALSE(ProcessInstallLog(list));
    EXPECT_EQ(Lines().front(),
              "/etc/passwd nicht gelöscht (außerhalb des Installationsverzeichnisses) [148]");
    EXPECT_TRUE(fs::exists("/etc/passwd"));
}

// A bare name resolves against the list's folder, not the working directory: the test moves into
// work/, which holds files with the same names, and those must survive.
TEST_F(ProgramRemovalTest, ABareNameMeansTheFileBesideTheList) {
    const std::string work = root_.At("work/");
    Touch(work + "libmysql.so");
    Touch(work + "Tavo.old");
    Touch(dir_ + "libmysql.so");
    const std::string list = WriteList({"Datei libmysql.so", "Datei Tavo.old"});
    const std::string old = fs::current_path().string();
    fs::current_path(work);
    EXPECT_TRUE(ProcessInstallLog(list));
    // Restored right after the call, so the rest of the test binary resolves relative paths from
    // the original directory.
    fs::current_path(old);
    EXPECT_TRUE(fs::exists(work + "libmysql.so"));
    EXPECT_TRUE(fs::exists(work + "Tavo.old"));
    // Tavo.old exists only in work/, not beside the list, and gets no step line at all; the
    // libmysql.so beside the list is deleted.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           dir_ + "libmysql.so löschen -> Ok [147]",
                           dir_ + "install.log löschen -> Ok [147]",
                       }));
}

// With no list, the user is told once (the answer is 0) and RemoveProgram still returns true; this
// test creates no uninstall key, so the only line says the entry does not exist.
TEST_F(ProgramRemovalTest, AMissingListIsToldAndTheRestStillGoes) {
    test::ScriptedPrompts prompts;
    prompts.Expect(
        test::ExpectedPrompt("Die Datei \"" + dir_ + "install.log\" existiert nicht.", 0));
    SetupState.softwarePath = dir_;
    EXPECT_TRUE(RemoveProgram());
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"Uninstalleintrag der Software existiert nicht [147]"}));
}

TEST_F(ProgramRemovalTest, WaitsForTheRunningProductOrGivesUp) {
    SetupState.softwarePath = dir_;
    Touch(dir_ + "a.exe");
    WriteList({"Datei " + dir_ + "a.exe"});
    // Holding the product's lock in the test process makes the removal see the product as running.
    auto running = platform::NamedLock::TryAcquire(ProductLockName(), platform::LockPlace::Shared);
    ASSERT_TRUE(running.has_value());
    const std::string question =
        "Beenden Sie das Programm Zelvo Verbindomat 2026.12 (Build 1) um die Deinstallation "
        "fortzusetzen.";
    {
        // The scripted answers live in this block, so they end before the handler below takes
        // over.
        test::ScriptedPrompts prompts;
        // The first answer, 0, asks again while the lock is still held; the second, 1, makes
        // RemoveProgram return false before any file is touched.
        prompts.Expect(question, 0).Expect(question, 1);  // "wiederholen", then cancel
        EXPECT_FALSE(RemoveProgram());
        EXPECT_TRUE(fs::exists(dir_ + "a.exe")) << "nothing goes while the product runs";
    }
    // The user ends the product and closes the question: the next probe finds it gone.
    int asked = 0;
    // Answers the question once by resetting the optional lock and returning -1; the test relies
    // on the next probe finding the lock free, so asked ends at 1 and a.exe goes.
    const PromptHandler old = SetPromptHandler([&](const DialogRequest& request) {
        EXPECT_EQ(request.text, question);
        ++asked;
        running.reset();
        return -1;
    });
    EXPECT_TRUE(RemoveProgram());
    // Puts the earlier handler back, because this lambda refers to locals of this test.
    SetPromptHandler(old);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(fs::exists(dir_ + "a.exe"));
}

// Links are removed by name even where the list does not mention them, and the uninstall key is
// deleted last.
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
    // The desktop link and notiz.txt both lie outside the list's folder; only the link, one of the
    // product's own link names, is accepted.
    WriteList({"Pfad " + dir_, "Datei " + dir_ + "Tavo",
               "Datei " + desktop + "Zelvo Verbindomat.desktop", "Datei " + desktop + "notiz.txt"});
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.CreateKey(UninstallKey("Tavo")));

    EXPECT_TRUE(RemoveProgram());
    // The order is the listed lines in reverse, then the list, then the autostart link, then the
    // two menu group links, and finally the entry; the refused notiz.txt line does not keep the
    // entry here.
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

TEST_F(ProgramRemovalTest, AnEntryThatCannotBeDeletedGivesAnErrorLine) {
    SetupState.softwarePath = dir_;
    // An empty list leaves only the entry to remove, and the store is made to refuse that.
    WriteList({});
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.CreateKey(UninstallKey("Tavo")));
    reg.CloseKey();
    {
        // The store itself refuses: a trigger that aborts deleting this key.
        auto db = platform::SqliteDb::Open(
            platform::RegistryFileFor(platform::RegHive::LocalMachine), true, false);
        ASSERT_TRUE(db.has_value());
        // The trigger aborts any delete of the row named 'Tavo' in keys; db goes out of scope at
        // the end of the block, before RemoveProgram runs.
        ASSERT_TRUE(
            db->Exec("CREATE TRIGGER keep BEFORE DELETE ON keys WHEN OLD.name = 'Tavo' "
                     "BEGIN SELECT RAISE(ABORT, 'kept'); END;"));
    }
    // RemoveProgram still returns true; the failure shows only in the last line, with state 149.
    EXPECT_TRUE(RemoveProgram());
    EXPECT_EQ(Lines().back(),
              "Konnte Uninstalleintrag der Software nicht aus der Registry löschen. [149]");
}

// Every file and link below a folder with its content or target, to see that nothing changed.
std::vector<std::string> Picture(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error_code, the walk stops at the first error instead of throwing, so a missing
    // folder gives an empty picture; by default it does not descend into linked folders, so a link
    // is recorded by its target text.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (it->is_symlink())
            out.push_back(path + " -> " + fs::read_symlink(it->path()).string());
        else if (it->is_regular_file())
            out.push_back(path + " = " + test::ReadFile(path));
        else
            out.push_back(path + "/");
    }
    // Sorting makes two pictures comparable whatever order the walk returns.
    std::sort(out.begin(), out.end());
    return out;
}

// The lists and folders another account, a crash or a sibling product leave: what is outside
// stays exactly as it was, and a list that cannot be trusted deletes nothing, keeps the
// uninstall entry (the removal can be repeated) and ends the run as failed.
TEST_F(ProgramRemovalTest, HostileListsTouchNothingOutsideAndAnUnusableOneKeepsTheEntry) {
    struct World {
        std::string dir, outside, desktop, autostart, group, userGroup;
        void Touch(const std::string& path, const std::string& text = "x") const {
            fs::create_directories(fs::path(path).parent_path());
            test::WriteFile(path, text);
        }
        // A well-formed list names the login file too, as the installation's does: an own
        // file that no line names keeps the entry.
        void List(const std::string& content) const {
            // The NUL case still ends in CR LF and gets the Tavo.ini line put first, while the
            // CR-only case is written as given and names Tavo.ini itself.
            const bool wellFormed = content.ends_with("\r\n");
            test::WriteFile(dir + "install.log",
                            wellFormed ? "Datei " + dir + "Tavo.ini\r\n" + content : content);
        }
    };
    const struct {
        const char* name;
        std::function<void(const World&)> prepare;
        // Also decides the expected RunUninstall result, which is false exactly when the entry
        // stays.
        bool entryStays;
        // Whether dir_ + "Tavo" must be gone after the run.
        bool ourFilesGo;
    } cases[] = {
        {"a Pfad line naming a link to an outside folder",
         [](const World& w) {
             fs::create_directories(w.outside + "leer/tief");
             // Behind the link lies an empty tree like the one in the empty-folder test, which a
             // "Pfad" line naming the link must not remove.
             fs::create_symlink(w.outside + "leer", w.dir + "link-to-empty");
             w.List("Pfad " + w.dir + "\r\nPfad " + w.dir + "link-to-empty/\r\nDatei " + w.dir +
                    "Tavo\r\n");
         },
         false, true},
        {"a link to an outside folder below a listed folder",
         [](const World& w) {
             fs::create_directories(w.outside + "leer/tief");
             fs::create_directories(w.dir + "sub");
             // Here the outside tree is reached only through a link below a listed folder.
             fs::create_symlink(w.outside + "leer", w.dir + "sub/inner");
             w.List("Pfad " + w.dir + "\r\nPfad " + w.dir + "sub/\r\nDatei " + w.dir + "Tavo\r\n");
         },
         false, true},
        {"a NUL block inside a line",
         [](const World& w) {
             // A block of 4096 NUL bytes inside one "Pfad" line makes the whole list unusable:
             // nothing is deleted, even though every other line is well-formed.
             w.List("Pfad " + w.dir + "\r\nPfad " + w.dir + std::string(4096, '\0') + "\r\nDatei " +
                    w.dir + "Tavo\r\n");
         },
         true, false},
        {"CR-only line ends",
         [](const World& w) {
             // Lines end in CR alone, so the content does not end in CR LF and is written
             // unchanged.
             w.List("Pfad " + w.dir + "\rDatei " + w.dir + "Tavo\rDatei " + w.dir + "Tavo.ini\r");
         },
         true, false},
        {"a missing list", [](const World&) {}, true, false},
        {"a list that is a link to another list",
         [](const World& w) {
             // The list in dir_ is a link to an outside list whose only line names the outside
             // secret.txt, which is part of the outside picture and must stay.
             w.Touch(w.outside + "install.log", "Datei " + w.outside + "secret.txt\r\n");
             fs::create_symlink(w.outside + "install.log", w.dir + "install.log");
         },
         true, false},
        {"a list that is a folder",
         [](const World& w) { fs::create_directories(w.dir + "install.log"); }, true, false},
        {"the user's menu group folder replaced by a link to an outside folder",
         [](const World& w) {
             for (const char* name : {"Zelvo Verbindomat.desktop", "Homepage besuchen.desktop"})
                 w.Touch(w.outside + "menu/" + name, "not ours");
             fs::remove_all(w.userGroup);
             // substr drops the trailing slash, so the link itself takes the group folder's place;
             // the files behind it carry our link names with the content "not ours" and are
             // pictured unfiltered under outside, so they must stay.
             fs::create_symlink(w.outside + "menu", w.userGroup.substr(0, w.userGroup.size() - 1));
             w.List("Pfad " + w.dir + "\r\nDatei " + w.dir + "Tavo\r\nDatei " + w.userGroup +
                    "Zelvo Verbindomat.desktop\r\n");
         },
         false, true},
        {"another application's links named in the list",
         [](const World& w) {
             // Names other applications' links and a user's file in the link folders beside the
             // product's own links; only the product's links may go.
             w.List("Pfad " + w.dir + "\r\nDatei " + w.dir + "Tavo\r\nDatei " + w.desktop +
                    "other.desktop\r\nDatei " + w.autostart + "other.desktop\r\nDatei " + w.group +
                    "Sarn.desktop\r\nDatei " + w.group + "notiz.txt\r\nDatei " + w.desktop +
                    "Zelvo Verbindomat.desktop\r\nDatei " + w.group +
                    "Zelvo Verbindomat.desktop\r\n");
         },
         false, true},
    };
    for (const auto& c : cases) {
        // A fresh root for each case keeps one case's lists, links and folders from reaching the
        // next.
        test::TempRoot root;
        ActiveStepList().Clear();
        World w;
        w.dir = root.At("opt/Tavo/");
        w.outside = root.At("outside/");
        w.desktop = SpecialFolder(16);
        w.autostart = SpecialFolder(24);
        w.group = SpecialFolder(23) + "WEXA/";
        w.userGroup = SpecialFolder(2) + "WEXA/";
        w.Touch(w.dir + "Tavo");
        w.Touch(w.dir + "Tavo.ini", "[Login]");
        w.Touch(w.outside + "secret.txt", "root's");
        w.Touch(w.desktop + "other.desktop");
        w.Touch(w.autostart + "other.desktop");
        // A sibling's entry and a user's file in the shared menu group, beside our links.
        for (const std::string& group : {w.group, w.userGroup}) {
            w.Touch(group + "Sarn.desktop");
            w.Touch(group + "notiz.txt");
            w.Touch(group + "Zelvo Verbindomat.desktop");
            w.Touch(group + "Homepage besuchen.desktop");
        }
        w.Touch(w.desktop + "Zelvo Verbindomat.desktop");
        // prepare runs after the common files exist, so a case can replace or link them before the
        // picture is taken.
        c.prepare(w);
        // Outside folders whole; the link folders apart from our own links, which go.
        const auto outside = [&w] {
            // The outside folder is pictured whole; from the link folders, entries naming our two
            // link files are left out, because those go in every case.
            std::vector<std::string> picture = Picture(w.outside);
            for (const std::string& folder : {w.desktop, w.autostart, w.group, w.userGroup})
                for (const std::string& entry : Picture(folder))
                    if (entry.find("Zelvo Verbindomat.desktop") == std::string::npos &&
                        entry.find("Homepage besuchen.desktop") == std::string::npos)
                        picture.push_back(entry);
            return picture;
        };
        // Taken after prepare, so the links a case makes are part of what must stay unchanged.
        const std::vector<std::string> outsideBefore = outside();

        SetupState.productFound = true;
        SetupState.serverFound = false;
        SetupState.softwarePath = w.dir;
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.CreateKey(UninstallKey("Tavo"))) << c.name;
        reg.CloseKey();
        // Every question is answered 0.
        const PromptHandler old = SetPromptHandler([](const DialogRequest&) { return 0; });
        const bool ran = RunUninstall({.removeProgram = true});
        SetPromptHandler(old);

        EXPECT_EQ(outside(), outsideBefore) << c.name;
        EXPECT_EQ(reg.KeyExists(UninstallKey("Tavo")), c.entryStays) << c.name;
        EXPECT_EQ(fs::exists(w.dir + "Tavo"), !c.ourFilesGo) << c.name;
        // For "a list that is a folder": ourFilesGo false, entryStays true and a name not ending
        // in "missing list", so install.log, a folder, must still exist; in the missing-list case
        // it never existed.
        EXPECT_EQ(fs::exists(w.dir + "install.log"),
                  !c.ourFilesGo && c.entryStays && !std::string(c.name).ends_with("missing list"))
            << c.name;
        const auto lines = Lines();
        // No case may end with the completion line, since every case has either a refused line or
        // an entry that stays.
        const bool completed = std::find(lines.begin(), lines.end(),
                                         "Deinstallation abgeschlossen [147]") != lines.end();
        EXPECT_FALSE(completed) << c.name << ": something was refused or stays";
        EXPECT_EQ(ran, !c.entryStays) << c.name;
        if (c.entryStays) {
            EXPECT_NE(std::find(lines.begin(), lines.end(),
                                "Uninstalleintrag der Software bleibt erhalten [149]"),
                      lines.end())
                << c.name;
        }
    }
}

// With the key but without a list, the user is told the list is missing, and the key is then
// deleted with a single Ok line, unlike the missing-list test, where no key existed.
TEST_F(ProgramRemovalTest, ARemovalCutOffAfterItsListWentFinishesWithTheEntry) {
    // The files went with the list already; only the entry was left.
    SetupState.softwarePath = dir_;
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.CreateKey(UninstallKey("Tavo")));
    test::ScriptedPrompts prompts;
    prompts.Expect(
        test::ExpectedPrompt("Die Datei \"" + dir_ + "install.log\" existiert nicht.", 0));
    EXPECT_TRUE(RemoveProgram());
    EXPECT_EQ(
        Lines(),
        (std::vector<std::string>{"Uninstalleintrag der Software aus Registry gelöscht [147]"}));
    EXPECT_FALSE(reg.KeyExists(UninstallKey("Tavo")));
}

TEST_F(ProgramRemovalTest, AFileOfOursTheListMissesIsToldAndNeverCalledComplete) {
    SetupState.softwarePath = dir_;
    Touch(dir_ + "Tavo");
    Touch(dir_ + "Tavo.ini");
    // Tavo.ini is an own file in dir_ that no line names, so it stays and gets a 148 line.
    WriteList({"Pfad " + dir_, "Datei " + dir_ + "Tavo"});  // cut off before Tavo.ini
    // RemoveProgram itself still returns true, even though the entry is kept.
    EXPECT_TRUE(RemoveProgram());
    const auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), dir_ + "Tavo.ini wurde nicht gelöscht [148]"),
              lines.end())
        << "an open line, so the run cannot end as complete";
    EXPECT_TRUE(fs::exists(dir_ + "Tavo.ini"));
    // The entry stays with the file, so that the removal can be repeated.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Uninstalleintrag der Software bleibt erhalten [149]"),
              lines.end());
}

TEST_F(ProgramRemovalTest, TheLastLinkOfTheDesktopAndAutostartFoldersLeavesThoseFolders) {
    SetupState.softwarePath = dir_;
    const std::string desktop = SpecialFolder(16);
    const std::string autostart = SpecialFolder(24);
    const std::string userAutostart = SpecialFolder(7);
    // The link in autostart is not on the list, yet it goes with the link removal.
    for (const std::string& folder : {desktop, autostart, userAutostart})
        Touch(folder + "Zelvo Verbindomat.desktop");
    Touch(dir_ + "Tavo");
    WriteList({"Pfad " + dir_, "Datei " + dir_ + "Tavo",
               "Datei " + desktop + "Zelvo Verbindomat.desktop",
               "Datei " + userAutostart + "Zelvo Verbindomat.desktop"});
    EXPECT_TRUE(RemoveProgram());
    for (const std::string& folder : {desktop, autostart, userAutostart}) {
        EXPECT_FALSE(fs::exists(folder + "Zelvo Verbindomat.desktop")) << folder;
        // Unlike the list's emptied folder in the first test, these folders stay even once they
        // are empty.
        EXPECT_TRUE(fs::is_directory(folder)) << folder << " is the desktop's, not ours";
    }
}

TEST_F(ProgramRemovalTest, TheMenuGroupGoesOnlyWhenNothingButOurLinksWasInIt) {
    SetupState.softwarePath = dir_;
    WriteList({});
    const std::string shared = SpecialFolder(23) + "WEXA/";
    const std::string own = SpecialFolder(2) + "WEXA/";
    // Seven link names are placed in both groups; only the shared group also holds Sarn.desktop.
    for (const char* name : {"Zelvo Verbindomat", "Homepage besuchen", "Hilfe anzeigen",
                             "Fernwartung aufrufen", "Datenbank reparieren",
                             "Zelvo Verbindomat mit Logmodus", "Zelvo Verbindomat entfernen"}) {
        Touch(shared + name + ".desktop");
        Touch(own + name + ".desktop");
    }
    Touch(shared + "Sarn.desktop");
    EXPECT_TRUE(RemoveProgram());
    // The shared group keeps exactly Sarn.desktop; all seven of our links are gone from it.
    EXPECT_EQ(Picture(shared), (std::vector<std::string>{shared + "Sarn.desktop = x"}));
    EXPECT_FALSE(fs::exists(own)) << "held only our links";
    // Only the group folder goes, not the folder that contains it.
    EXPECT_TRUE(fs::is_directory(SpecialFolder(2)));
}

}  // namespace
}  // namespace tavo
