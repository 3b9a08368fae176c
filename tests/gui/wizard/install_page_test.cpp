// The installation page, the update and the save buttons of the wizard, offscreen, under a
// private root, with a setup file carrying the built product (no database server: these runs
// use an existing server or none).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "foundation/process_messages.h"
#include "gui/app/mainform.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/ui_style.h"
#include "gui/views/step_list_view.h"
#include "gui/wizard/frame_inst.h"
#include "payload/payload_container.h"
#include "payload/payload_frames.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/status_line.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/program_setup_file.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The full path of the product's uninstall key in the machine hive. Tests open it directly to read
// back what the update wrote or to plant a recorded key.
constexpr char kProductKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tavo";

// Every file and folder below root, relative, without the logs.
std::vector<std::string> Listing(const std::string& root) {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Cuts the root prefix off each entry's path, so listings taken at different times compare
        // as relative paths.
        const std::string path = entry.path().string().substr(root.size());
        if (entry.path().extension() != ".log") all.push_back(path);
    }
    // Directory iteration order is unspecified, so the sort is what makes before-and-after
    // listings comparable.
    std::sort(all.begin(), all.end());
    return all;
}

// Shows each step line with its numeric state, for failure messages.
std::string StepText(const TStepList& steps) {
    std::string text;
    for (const auto& line : steps.Lines())
        text += "  [" + std::to_string(line.state) + "] " + line.caption + "\n";
    return text;
}

// Says yes to the save dialog's question whether an existing file is to be replaced.
void ConfirmReplaceWhenAsked() {
    // The zero-delay timer fires inside the nested loop of the replace question that accepting the
    // save dialog opens. That is why this is called from the dialog handler before accept. A
    // failing ASSERT returns from the lambda only.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no replace question";
        box->button(QMessageBox::Yes)->click();
    });
}

// Unlike the wizard fixture, this one logs to a file inside the root, puts a recording xdg-open
// first on PATH, and builds a setup file that carries the product.
class InstallPage : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupIdentity();
        Separators = CapturedSeparators{",", ".", "."};
        test::UseSetupStateOfThisBuild();
        AppInfo.ProgramFilesDir = root_.At("opt/");
        AppInfo.TempDir = root_.At("tmp/");
        AppInfo.PersonalDir = root_.At("home/Dokumente/");
        AppInfo.LogDir = root_.At("log/");
        AppInfo.MakerWebAddress = "www.zelvo.de";
        // Writing the log to a file lets tests read what the run logged, in order.
        AppInfo.LogToFile = true;
        AppInfo.LogFilePath = root_.At("log/tavosetup_lauf.log");
        for (const char* folder : {"tmp", "log", "home/Dokumente", "bin"})
            fs::create_directories(root_.At(folder));
        // The temp folder gets owner-only permissions, as the setup requires.
        fs::permissions(root_.At("tmp"), fs::perms::owner_all, fs::perm_options::replace);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        // xdg-open writes down what it was asked to open.
        opened_ = root_.At("opened.txt");
        // The script appends its arguments as one line to opened.txt. Tests compare that file to
        // see what was opened, and how often.
        test::WriteFile(root_.At("bin/xdg-open"), "#!/bin/sh\necho \"$*\" >> '" + opened_ + "'\n");
        ::chmod(root_.At("bin/xdg-open").c_str(), 0755);
        // The old PATH is kept so TearDown can restore it. The next line puts the root's bin
        // folder first, so this script wins.
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_.At("bin") + ":" + oldPath_).c_str(), 1);
        // An empty path means the setup file could not be built. The ASSERT stops SetUp, and with
        // it the test.
        setup_ = test::MakeProgramSetupFile(root_.At("media"));
        ASSERT_FALSE(setup_.empty());
        form_ = std::make_unique<TMainform>();
        form_->FormCreate();
        form_->show();
        for (int i = 0; i < 10 && !form_->FrameInst(); ++i) QApplication::processEvents();
        ASSERT_NE(form_->FrameInst(), nullptr);
        frame_ = form_->FrameInst();
        // Every folder reports 10 GB, so free space never blocks these runs.
        frame_->SetDiskFree([](const std::string&) { return std::int64_t{10'000'000'000}; });
    }
    // Terminating is cleared here because tests that end the setup leave it set for the next test.
    void TearDown() override {
        form_.reset();
        FreeDirDialog();
        SetPayloadSourceFile("");
        ::setenv("PATH", oldPath_.c_str(), 1);
        Separators = CapturedSeparators{};
        Terminating = false;
    }

    const FrameInstComponents& C() const { return frame_->Components(); }
    std::string Page() const { return frame_->ActivePage()->objectName().toStdString(); }
    std::string Weiter() const { return C().weiterbtn->text().remove('&').toStdString(); }
    const TStepList& Steps() const { return frame_->Steps(); }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& line : Steps().Lines()) out.push_back(line.caption);
        return out;
    }
    // Both the caption and the state must match on the same line.
    bool HasLine(const std::string& caption, std::int16_t state) const {
        for (const auto& line : Steps().Lines())
            if (line.caption == caption && line.state == state) return true;
        return false;
    }

    // Up to the software page with an existing server (checked as if "Prüfen" succeeded).
    void ToSoftwarePageWithExistingServer(bool program) {
        frame_->SetupInstallWizard();
        C().weiterbtn->click();
        C().Lizenzbox->Item(1)->click();
        C().weiterbtn->click();
        ASSERT_EQ(Page(), "sheetMySQL");
        C().dbinstalliertChk->setChecked(true);
        frame_->dbCheckFailed = false;
        frame_->UpdatePage();
        C().weiterbtn->click();
        ASSERT_EQ(Page(), "sheetSoftware");
        if (C().SoftwareChk->isChecked() != program) C().SoftwareChk->click();
        ASSERT_TRUE(C().weiterbtn->isEnabled());
    }

    std::string ProgramDir() const { return C().pfadProgramm->Text(); }

    // Events are processed first so the grab shows the last state. The file goes to the test
    // output folder.
    void Shot(const std::string& name) {
        QApplication::processEvents();
        form_->grab().save(QString::fromStdString(std::string(TAVO_TEST_OUTPUT_DIR) + name));
    }

    test::TempRoot root_;
    std::string opened_, oldPath_, setup_;
    std::unique_ptr<TMainform> form_;
    TFrame_Inst* frame_ = nullptr;  // owned by the form
};

// With neither the program nor a new server chosen, Setup gives a notice and stays on the page.
// The identical listing proves nothing was written.
TEST_F(InstallPage, NothingToInstallLeadsBackToTheSoftwarePageAndWritesNothing) {
    ToSoftwarePageWithExistingServer(false);
    const std::vector<std::string> before = Listing(root_.path());
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt nothing("Sie installieren nichts, bitte überprüfen Sie Ihre Angaben", 0);
    nothing.picture = bi_none;
    prompts.Expect(nothing);
    C().weiterbtn->click();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Page(), "sheetSoftware");
    EXPECT_EQ(Weiter(), "Setup");
    EXPECT_TRUE(C().weiterbtn->isEnabled());
    EXPECT_TRUE(C().backbtn->isEnabled());
    EXPECT_EQ(Listing(root_.path()), before);
    EXPECT_FALSE(fs::exists(ProgramDir()));
}

// While this shared named lock is held, the wizard sees the product as running. Answer 0 retries
// and is asked again because the lock is still held; answer 1 returns to the software page.
TEST_F(InstallPage, ARunningProductAskedOffReturnsToTheSoftwarePage) {
    ToSoftwarePageWithExistingServer(true);
    const std::string question =
        "Beenden Sie das Programm Zelvo Verbindomat, um die Installation fortzusetzen.";
    std::vector<std::string> before;
    {
        // The lock is scoped to this block and released at its closing brace, which lets the
        // second click further down install.
        auto running =
            platform::NamedLock::TryAcquire(ProductLockName(), platform::LockPlace::Shared);
        ASSERT_TRUE(running);
        before = Listing(root_.path());
        test::ScriptedPrompts prompts;
        test::ExpectedPrompt again(question, 0);
        again.buttons = std::vector<std::string>{"wiederholen", "&Abbrechen"};
        again.kind = kKindConfirmation;
        // Expect returns the script, so calls chain. The second expectation matches by text and
        // answers 1.
        prompts.Expect(again).Expect(question, 1);
        C().weiterbtn->click();
        EXPECT_EQ(prompts.Pending(), 0u);
    }
    EXPECT_EQ(Page(), "sheetSoftware");
    EXPECT_EQ(Weiter(), "Setup");
    EXPECT_TRUE(C().weiterbtn->isEnabled());
    EXPECT_TRUE(C().backbtn->isEnabled());
    EXPECT_TRUE(C().abbruchbtn->isEnabled());
    EXPECT_TRUE(Steps().Empty());
    EXPECT_EQ(Listing(root_.path()), before);

    // Once it is closed, the same button installs.
    test::ScriptedPrompts none;
    C().weiterbtn->click();
    EXPECT_EQ(Page(), "sheetInstall");
    EXPECT_EQ(Weiter(), "Teil 2");
}

// The program against an existing server, with the machine hive out of reach when its
// uninstall entry is due: the part stops before it writes anything no entry would find, the
// line names the registry, and the run is a failure. The page after the run is kept as a
// picture.
TEST_F(InstallPage, AnUnreachableRegistryStopsThePartBeforeItWritesAnything) {
    // The registry hive's folder is replaced by a file, so writing the uninstall entry fails. The
    // part must stop before the program file or install.log is written.
    SwitchUiStyleOn(Qt::white);
    ToSoftwarePageWithExistingServer(true);
    // A file where the hive's folder belongs.
    fs::rename(root_.At("var/lib/tavo/registry"), root_.At("registry.away"));
    test::WriteFile(root_.At("var/lib/tavo/registry"), "");
    test::ScriptedPrompts prompts;  // no question
    C().weiterbtn->click();
    EXPECT_EQ(Page(), "sheetInstall");
    EXPECT_EQ(Steps().Lines().front().caption, "Beginn der Installation");
    const std::vector<std::string> captions = Captions();
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const std::string& caption) {
        return caption.starts_with("Die Registry kann nicht geschrieben werden.");
    })) << StepText(Steps());
    EXPECT_TRUE(HasLine("Software-Installation nicht erfolgreich", kStepError))
        << StepText(Steps());
    EXPECT_FALSE(HasLine("Software-Installation erfolgreich", kStepOk));
    EXPECT_EQ(Weiter(), "Ende");
    EXPECT_EQ(StatusLine().text, "Achtung: Installation fehlgeschlagen");
    // Neither the program file nor install.log exists, so the part stopped before writing into the
    // program folder.
    EXPECT_FALSE(fs::exists(ProgramDir() + ProductProgramName()));
    EXPECT_FALSE(fs::exists(ProgramDir() + "install.log"));
    // The newest line is the one in view.
    TStepListView* view = frame_->viewLog();
    EXPECT_EQ(view->currentItem(), view->topLevelItem(view->topLevelItemCount() - 1));
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualItemRect(view->currentItem())));
    Shot("install_page_after.png");
}

// The program step fails as a whole (a folder stands where the program belongs): the run is a
// failure, and Weiter offers only the end, never the product's second part.
TEST_F(InstallPage, AFailedProgramStepOffersTheEndAndNeverTheSecondPart) {
    // A folder with content stands where the program file is to be written, so writing the program
    // fails.
    ToSoftwarePageWithExistingServer(true);
    fs::create_directories(ProgramDir() + ProductProgramName() + "/in-the-way");
    test::ScriptedPrompts prompts;  // no question
    C().weiterbtn->click();
    EXPECT_EQ(Page(), "sheetInstall");
    EXPECT_TRUE(HasLine("Software-Installation nicht erfolgreich", kStepError))
        << StepText(Steps());
    EXPECT_TRUE(HasLine("Installation fehlgeschlagen", kStepError)) << StepText(Steps());
    EXPECT_FALSE(HasLine("Software-Installation erfolgreich", kStepOk));
    EXPECT_EQ(Weiter(), "Ende");
    // On failure Weiter shows the close picture and "Ende", never "Teil 2".
    EXPECT_EQ(C().weiterbtn->Bild(), bi_close);
    EXPECT_TRUE(C().weiterbtn->isEnabled());
    EXPECT_EQ(StatusLine().text, "Achtung: Installation fehlgeschlagen");
    C().weiterbtn->click();  // "Ende" ends the setup
    EXPECT_TRUE(Terminating);
}

// The install runs with no questions; "Teil 2" on Weiter shows it succeeded. The save dialog must
// open in the personal folder with the text filter and the txt suffix.
TEST_F(InstallPage, TheLogIsSavedAsACopyAndOpenedAndAFailedCopyIsNamed) {
    ToSoftwarePageWithExistingServer(true);
    {
        test::ScriptedPrompts none;
        C().weiterbtn->click();
    }
    ASSERT_EQ(Weiter(), "Teil 2");
    ASSERT_TRUE(C().logspeichern->isEnabled());
    const std::string chosen = root_.At("home/Dokumente/Protokoll.txt");
    test::WhenShown("MySaveDialog", [&](QDialog& d) {
        auto& files = static_cast<QFileDialog&>(d);
        EXPECT_EQ(files.windowTitle().toStdString(), "Install-Logbuch speichern");
        EXPECT_EQ(files.directory().absolutePath().toStdString() + "/", AppInfo.PersonalDir);
        EXPECT_EQ(files.defaultSuffix().toStdString(), "txt");
        EXPECT_EQ(files.nameFilters().join(";").toStdString(), "Textdatei (*.txt)");
        files.selectFile(QString::fromStdString(chosen));
        d.accept();
    });
    C().logspeichern->click();
    const std::string saved = test::ReadFile(chosen);
    const std::string log = test::ReadFile(AppInfo.LogFilePath);
    ASSERT_FALSE(saved.empty());
    // The saved file must be a prefix of the current log, since the log can grow after the copy is
    // made.
    EXPECT_EQ(log.compare(0, saved.size(), saved), 0) << "a copy of the run's log";
    EXPECT_NE(saved.find("Installationsroutine beendet"), std::string::npos);
    // After a successful save, the file is opened once, with exactly the chosen path.
    EXPECT_EQ(test::ReadFile(opened_), chosen + "\n");

    // Cancelled: nothing happens.
    test::WhenShown("MySaveDialog", [](QDialog& d) { d.reject(); });
    C().logspeichern->click();
    EXPECT_EQ(test::ReadFile(opened_), chosen + "\n");

    // A log that cannot be copied is named, and nothing is opened.
    AppInfo.LogFilePath = root_.At("log/fehlt/lauf.log");
    const std::string second = root_.At("home/Dokumente/Zweit.txt");
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt missing("existiert nicht", 2);  // "abbrechen"
    missing.textContains = true;
    prompts.Expect(missing).Expect("Konnte Datei " + second + " nicht speichern.", 0);
    test::WhenShown("MySaveDialog", [&](QDialog& d) {
        static_cast<QFileDialog&>(d).selectFile(QString::fromStdString(second));
        d.accept();
    });
    C().logspeichern->click();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(test::ReadFile(opened_), chosen + "\n");
}

// The update of an older installation in S, by the files S holds.
class UpdatePage : public InstallPage {
  protected:
    void OpenUpdatePage() {
        folder_ = root_.At("opt/Zelvo/");
        fs::create_directories(folder_);
        SetupState.productFound = true;
        SetupState.ownProductFound = true;
        SetupState.setupNewer = true;
        SetupState.softwarePath = folder_;
        // What the detection found the installation by: its uninstall entry.
        ASSERT_TRUE(platform::Registry(platform::RegHive::LocalMachine)
                        .CreateKey(std::string(kProductUninstallKey)));
        frame_->SetupInstallWizard();
        ASSERT_EQ(Page(), "sheetExists");
    }
    std::string folder_;
};

// Each case starts from an empty opt folder and writes "alt <name>" into each old file. The new
// program goes to "Tavo" unless only "mox" exists. The backup "Tavo_old" takes the content of the
// file that is replaced, overwriting an earlier backup, and no backup is made when there is no old
// file.
TEST_F(UpdatePage, TheProgramIsReplacedByNameAndItsPredecessorKept) {
    const std::string product = test::ReadFile(TAVO_PRODUCT_BINARY);
    const struct {
        const char* what;
        std::vector<const char*> files;  // present before the update
        const char* written;             // the new program
        const char* backupOf;            // the file whose content the backup holds
    } cases[] = {
        {"only the older name", {"mox"}, "mox", "mox"},
        {"an earlier backup", {"Tavo", "Tavo_old"}, "Tavo", "Tavo"},
        {"both names", {"Tavo", "mox"}, "Tavo", "Tavo"},
        {"neither file", {}, "Tavo", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root_.At("opt"));
        OpenUpdatePage();
        for (const char* file : c.files)
            test::WriteFile(folder_ + file, std::string("alt ") + file);
        // The step list is cleared, so Captions starts with this case's update.
        frame_->Steps().Clear();
        test::ScriptedPrompts none;
        C().UpdateBtn->click();
        EXPECT_EQ(Page(), "sheetInstall");
        EXPECT_EQ(test::ReadFile(folder_ + c.written), product);
        if (c.backupOf) {
            EXPECT_EQ(test::ReadFile(folder_ + "Tavo_old"), std::string("alt ") + c.backupOf);
        } else {
            EXPECT_FALSE(fs::exists(folder_ + "Tavo_old"));
        }
        EXPECT_EQ(Captions().front(), "Update gestartet");
        EXPECT_TRUE(HasLine("Hauptprogramm in " + folder_ + " speichern -> ok", kStepOk))
            << StepText(Steps());
        EXPECT_TRUE(HasLine("Windows-Registry: Informationen aktualisieren -> ok", kStepOk))
            << StepText(Steps());
        EXPECT_TRUE(HasLine("Deinstallationsprogramm nach " + folder_ + " kopieren -> ok", kStepOk))
            << StepText(Steps());
        // The setup file is copied into the folder byte for byte.
        EXPECT_EQ(test::ReadFile(folder_ + "tavosetup"), test::ReadFile(setup_));
        const std::vector<std::string> captions = Captions();
        EXPECT_EQ(std::vector<std::string>(captions.end() - 3, captions.end()),
                  (std::vector<std::string>{"---", "Update Teil 1 beendet", "---"}));
        EXPECT_EQ(Weiter(), "Ende");
        EXPECT_TRUE(C().weiterbtn->isEnabled());
        EXPECT_EQ(C().weiterbtn->Bild(), bi_close);
        EXPECT_FALSE(C().backbtn->isEnabled());
        EXPECT_FALSE(C().abbruchbtn->isEnabled());
        // The uninstall key now holds the folder as Pfad and this build's setup version as
        // Version.
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey));
        EXPECT_EQ(reg.ReadString("Pfad").value_or(""), folder_);
        EXPECT_EQ(reg.ReadString("Version").value_or(""), SetupState.setupVersion);
    }
    // The picture shows the last case, the one with neither file.
    Shot("update_page_after.png");
    C().weiterbtn->click();  // "Ende" ends without the close question
    EXPECT_TRUE(Terminating);
}

// When the payload is read from the installed folder's own setup file, the copy step is left out
// entirely: no caption names it. The program itself is still replaced.
TEST_F(UpdatePage, StartedFromTheInstalledFolderItDoesNotCopyItself) {
    OpenUpdatePage();
    test::WriteFile(folder_ + "Tavo", "alt");
    fs::copy_file(setup_, folder_ + "tavosetup");
    SetPayloadSourceFile(folder_ + "tavosetup");
    test::ScriptedPrompts none;
    C().UpdateBtn->click();
    EXPECT_EQ(Weiter(), "Ende");
    for (const std::string& caption : Captions())
        EXPECT_EQ(caption.find("Deinstallationsprogramm nach"), std::string::npos) << caption;
    EXPECT_EQ(test::ReadFile(folder_ + "Tavo"), test::ReadFile(TAVO_PRODUCT_BINARY));
}

TEST_F(UpdatePage, ADamagedSetupLeavesTheInstalledProgramAsItWas) {
    OpenUpdatePage();
    test::WriteFile(folder_ + "Tavo", "das installierte Programm");
    // One byte of the carried program changed: its digest no longer matches.
    std::string bytes = test::ReadFile(setup_);
    const std::string product = test::ReadFile(TAVO_PRODUCT_BINARY);
    // Finds where the product's first 256 bytes sit inside the setup file, so the flipped byte
    // lands within the carried copy.
    const size_t at = bytes.find(product.substr(0, 256));
    ASSERT_NE(at, std::string::npos);
    // XOR with 0x55 flips four bits of one byte in the middle of the carried program.
    bytes[at + product.size() / 2] ^= 0x55;
    const std::string damaged = root_.At("media/beschaedigt");
    test::WriteFile(damaged, bytes);
    SetPayloadSourceFile(damaged);
    test::ScriptedPrompts none;
    C().UpdateBtn->click();
    // The installed program keeps its content and no backup is made, so the check happens before
    // anything is renamed.
    EXPECT_EQ(test::ReadFile(folder_ + "Tavo"), "das installierte Programm");
    EXPECT_FALSE(fs::exists(folder_ + "Tavo_old"));
    EXPECT_TRUE(HasLine("Hauptprogramm in " + folder_ + " speichern -> Fehler", kStepError))
        << StepText(Steps());
    EXPECT_EQ(Captions().back(), "Abbruch.");
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_TRUE(C().abbruchbtn->isEnabled());
    EXPECT_TRUE(StatusLine().warning);
    EXPECT_EQ(StatusLine().text, "Achtung: Hauptprogramm in " + folder_ + " speichern -> Fehler");
    // A refused update leaves a fatal exit status, even though the wizard stays open.
    EXPECT_EQ(ExitStatus, kExitFatal);
}

// An installation recorded with a key takes no update from a setup without it (the test's setup
// file is unsigned): the notice names both, the setup ends with status 1, and the installed
// files and entry stay as they were.
TEST_F(UpdatePage, AnInstallationOfAnotherKeyEndsTheSetupAndStaysAsItWas) {
    OpenUpdatePage();
    test::WriteFile(folder_ + "Tavo", "das installierte Programm");
    // Any recorded key differs from an unsigned setup. 64 characters of one letter are enough
    // here.
    const std::string other(64, 'e');
    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(kProductKey, true));
        ASSERT_TRUE(reg.WriteString("Pfad", folder_));
        ASSERT_TRUE(reg.WriteString("Signatur", other));
    }
    test::ScriptedPrompts prompts;
    // Matched by substring, the notice must name the recorded key and state that the setup is
    // unsigned.
    test::ExpectedPrompt refusal("Installiert: " + other + "\r\nSetup: nicht signiert", 0);
    refusal.textContains = true;
    prompts.Expect(refusal);
    C().UpdateBtn->click();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_TRUE(Terminating);
    EXPECT_EQ(ExitStatus, kExitFatal);
    EXPECT_EQ(Page(), "sheetExists");
    EXPECT_TRUE(Captions().empty()) << StepText(Steps());
    EXPECT_EQ(test::ReadFile(folder_ + "Tavo"), "das installierte Programm");
    EXPECT_FALSE(fs::exists(folder_ + "Tavo_old"));
    // Neither a backup nor a copy of the setup was written, and Version was never added to the
    // key.
    EXPECT_FALSE(fs::exists(folder_ + "tavosetup"));
    platform::Registry reg(platform::RegHive::LocalMachine);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProductKey));
    EXPECT_EQ(reg.ReadString("Signatur").value_or(""), other);
    EXPECT_FALSE(reg.ValueExists("Version"));
}

// A refusal shows the update's lines and warns in the status line; Zurück leads back to
// "Update starten", which works once the way is free.
TEST_F(UpdatePage, AProgramThatCannotTakeTheBackupNameIsLeftAndTheRefusalShown) {
    OpenUpdatePage();
    test::WriteFile(folder_ + "Tavo", "alt");
    // A folder with content holds the backup's name, so the old program cannot be renamed.
    fs::create_directories(folder_ + "Tavo_old/inhalt");  // a folder holds the backup's name
    test::ScriptedPrompts none;
    C().UpdateBtn->click();
    EXPECT_EQ(Page(), "sheetInstall");
    EXPECT_EQ(test::ReadFile(folder_ + "Tavo"), "alt");
    // Exactly three lines: the start, the refusal (in error state) and the instruction naming the
    // file.
    EXPECT_EQ(Captions(), (std::vector<std::string>{
                              "Update gestartet", "Kann die vorhandene Datei nicht umbennenen",
                              "Bitte Datei " + folder_ + "Tavo umbenennen und wiederholen."}));
    EXPECT_EQ(Steps().Lines()[1].state, kStepError);
    EXPECT_TRUE(fs::is_directory(folder_ + "Tavo_old/inhalt"));
    EXPECT_TRUE(StatusLine().warning);
    EXPECT_EQ(StatusLine().text, "Achtung: Kann die vorhandene Datei nicht umbennenen");
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_TRUE(C().backbtn->isEnabled());
    EXPECT_TRUE(C().abbruchbtn->isEnabled());
    Shot("update_refused.png");

    // Back leads to the update page. Once the folder is gone, the same button updates.
    C().backbtn->click();
    EXPECT_EQ(Page(), "sheetExists");
    EXPECT_TRUE(C().UpdateBtn->isEnabled());
    fs::remove_all(folder_ + "Tavo_old");
    C().UpdateBtn->click();
    EXPECT_EQ(Page(), "sheetInstall");
    // The list is cleared for each try, so it starts with this try's first line.
    EXPECT_EQ(Captions().front(), "Update gestartet") << "the list shows this try alone";
    EXPECT_EQ(test::ReadFile(folder_ + "Tavo_old"), "alt");
    EXPECT_EQ(Weiter(), "Ende");
    EXPECT_FALSE(StatusLine().warning);
    // A successful second try leaves an orderly exit status despite the earlier refusal.
    EXPECT_EQ(ExitStatus, kExitOrderly);
}

// A request to close the window while the run works keeps the window and says why, without
// a question that would hold the run; the run ends in order and so does its status.
TEST_F(InstallPage, ACloseRequestDuringTheRunIsRefusedAndTheRunGoesOnToItsEnd) {
    // With this hook, the run's message pumping processes Qt events, so the zero-interval timer
    // fires while the run works. The old hook is restored afterwards.
    const auto oldHook = SetProcessMessagesHook([] { QApplication::processEvents(); });
    ToSoftwarePageWithExistingServer(true);
    int requests = 0;
    bool closed = true;
    std::string statusMeanwhile;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Ticks before the run starts do nothing. Once it runs, the timer stops and the window is
        // asked to close exactly once.
        if (!frame_->RunInProgress()) return;
        closer.stop();
        ++requests;
        closed = form_->close();
        statusMeanwhile = StatusLine().text;
    });
    closer.start();
    {
        test::ScriptedPrompts none;  // neither the close question nor any other
        C().weiterbtn->click();
    }
    closer.stop();
    SetProcessMessagesHook(oldHook);
    ASSERT_EQ(requests, 1) << "the run lets the window's messages run";
    EXPECT_FALSE(closed);
    EXPECT_EQ(statusMeanwhile, "Achtung: Die Installation läuft noch und muss erst beendet werden");
    EXPECT_TRUE(form_->isVisible());
    EXPECT_FALSE(Terminating);
    EXPECT_EQ(Weiter(), "Teil 2");
    EXPECT_EQ(StatusLine().text, "Ok");
    const std::string log = test::ReadFile(AppInfo.LogFilePath);
    // The refusal must be logged, and the end of the routine must come after it: the second search
    // starts at the refusal.
    const size_t refused = log.find("Programm beenden: Nein (die Installation läuft noch)");
    ASSERT_NE(refused, std::string::npos);
    EXPECT_NE(log.find("Installationsroutine beendet", refused), std::string::npos);
    EXPECT_EQ(ExitStatus, kExitOrderly);
}

// A failed run ends the wizard with the status of a fatal stop, however it is left.
TEST_F(InstallPage, AFailedInstallationEndsWithStatusOne) {
    // The same one-byte change as in the update test, here within the install run.
    ToSoftwarePageWithExistingServer(true);
    // One byte of the carried program changed: it cannot be written.
    std::string bytes = test::ReadFile(setup_);
    const std::string product = test::ReadFile(TAVO_PRODUCT_BINARY);
    const size_t at = bytes.find(product.substr(0, 256));
    ASSERT_NE(at, std::string::npos);
    bytes[at + product.size() / 2] ^= 0x55;
    test::WriteFile(root_.At("media/beschaedigt"), bytes);
    SetPayloadSourceFile(root_.At("media/beschaedigt"));
    {
        test::ScriptedPrompts none;
        C().weiterbtn->click();
    }
    EXPECT_EQ(Captions().back(), "Installation fehlgeschlagen") << StepText(Steps());
    EXPECT_EQ(Weiter(), "Ende");
    EXPECT_EQ(StatusLine().text, "Achtung: Installation fehlgeschlagen");
    // The status is fatal as soon as the run fails, and it stays fatal after "Ende" ends the
    // setup.
    EXPECT_EQ(ExitStatus, kExitFatal);
    C().weiterbtn->click();
    EXPECT_TRUE(Terminating);
    EXPECT_EQ(ExitStatus, kExitFatal);
}

// The update asks with its own wording. Answer 1 cancels: the page, the old program and the empty
// step list stay as they were.
TEST_F(UpdatePage, ARunningProductIsAskedToCloseFirst) {
    OpenUpdatePage();
    test::WriteFile(folder_ + "Tavo", "alt");
    auto running = platform::NamedLock::TryAcquire(ProductLockName(), platform::LockPlace::Shared);
    ASSERT_TRUE(running);
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt question(
        "Beenden Sie das Programm Zelvo Verbindomat um das Update fortzusetzen.", 1);
    question.buttons = std::vector<std::string>{"wiederholen", "&Abbrechen"};
    prompts.Expect(question);
    C().UpdateBtn->click();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(Page(), "sheetExists");
    EXPECT_EQ(test::ReadFile(folder_ + "Tavo"), "alt");
    EXPECT_TRUE(Steps().Empty());
}

// Both save buttons: the payload byte for byte, nothing on cancel, a notice for a
// write-protected file.
TEST_F(InstallPage, OnlyTheMainProgramIsSavedFromBothButtons) {
    const std::string product = test::ReadFile(TAVO_PRODUCT_BINARY);
    const std::string chosen = root_.At("home/Dokumente/Tavo");
    ASSERT_FALSE(fs::exists(chosen));
    // Each call registers a handler for the next save dialog. The handler checks the dialog's
    // title, filter, empty suffix and start folder, then selects the file and accepts. It confirms
    // the replace question only when the file already exists.
    const auto choose = [&](const std::string& file) {
        test::WhenShown("MySaveDialog", [file](QDialog& d) {
            if (fs::exists(file)) ConfirmReplaceWhenAsked();
            auto& files = static_cast<QFileDialog&>(d);
            EXPECT_EQ(files.windowTitle().toStdString(), "Hauptprogramm speichern");
            EXPECT_EQ(files.nameFilters().join(";").toStdString(), "Programmdatei (*)");
            EXPECT_EQ(files.defaultSuffix().toStdString(), "");
            EXPECT_EQ(files.directory().absolutePath().toStdString() + "/", AppInfo.LogDir);
            files.selectFile(QString::fromStdString(file));
            d.accept();
        });
    };
    // The wizard is set up once. Both save buttons are clicked directly, without any navigation.
    frame_->SetupInstallWizard();
    for (Tmybtn* button : {C().exesavebtn, C().saveExebtn}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The file is removed first, so the save dialog raises no replace question.
        fs::remove(chosen);
        test::ScriptedPrompts prompts;
        prompts.Expect("Datei gespeichert. Sie können nun das Setup beenden.", 0);
        choose(chosen);
        button->click();
        EXPECT_EQ(prompts.Pending(), 0u);
        EXPECT_EQ(test::ReadFile(chosen), product);
        // The saved program must carry the owner's execute bit.
        EXPECT_NE(fs::status(chosen).permissions() & fs::perms::owner_exec, fs::perms::none);
    }

    // Cancelled: no file, no notice.
    fs::remove(chosen);
    {
        test::ScriptedPrompts none;
        test::WhenShown("MySaveDialog", [](QDialog& d) { d.reject(); });
        C().saveExebtn->click();
        EXPECT_FALSE(fs::exists(chosen));
    }

    // A write-protected file stays as it is.
    test::WriteFile(chosen, "geschützt");
    ::chmod(chosen.c_str(), 0444);
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt notice("Konnte die Datei " + chosen + " nicht speichern.", 0);
    notice.picture = bi_none;
    prompts.Expect(notice);
    choose(chosen);
    C().exesavebtn->click();
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(test::ReadFile(chosen), "geschützt");
}

TEST_F(InstallPage, TheDatabaseLicenceLinkOpensTheWebSite) {
    frame_->SetupInstallWizard();
    frame_->ShowPage(C().sheetLizenzSQL);
    QApplication::processEvents();
    QLabel* link = C().LabelSQL;
    // A press and release near the label's left edge, at half its height, land on the link text.
    // The recording script then gets the address the link points to.
    const QPointF at(8, link->height() / 2.0);
    const QPointF global = link->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(link, &press);
    QApplication::sendEvent(link, &release);
    EXPECT_EQ(test::ReadFile(opened_), "http://www.mysql.de\n");
}

}  // namespace
}  // namespace tavo
