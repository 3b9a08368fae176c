// The uninstall wizard, offscreen, with scripted prompts and a recording xdg-open.
#include "gui/uninstall/frame_uninst.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "foundation/app_info.h"
#include "payload/payload_frames.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "removal/program_removal.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

class FrameUninstTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears the shared foundation state first, so values from an earlier test do not reach
        // this wizard.
        test::ResetFoundationState();
        test::UseSetupIdentity();
        AppInfo.MakerWebAddress = "www.zelvo.de";
        // The save test below picks its copy under this folder: home/tester/Tavo.txt.
        AppInfo.PersonalDir = root_.At("home/tester/");
        SetupState = TSetupState{};
        // The wizard runs in uninstall mode; the names below feed the title, the program caption
        // and the not-installed message.
        SetupState.installMode = false;
        SetupState.shortName = "Tavo";
        SetupState.longName = "Zelvo Verbindomat";
        SetupState.displayName = "Zelvo Verbindomat 2026.12 (Build 1)";
        // xdg-open writes down what it was asked to open.
        const std::string bin = root_.At("bin");
        fs::create_directories(bin);
        opened_ = root_.At("opened.txt");
        test::WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$*\" >> '" + opened_ + "'\n");
        ::chmod((bin + "/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        // An unset PATH is kept as an empty string, so TearDown can always restore it.
        oldPath_ = path ? path : "";
        ::setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
        host_.resize(600, 439);
        // The setup's payload supplies the wizard's logo. The first test checks that the picture
        // is not empty.
        SetPayloadSourceFile(TAVO_SETUP_FILE);  // the logo
    }
    void TearDown() override {
        ::setenv("PATH", oldPath_.c_str(), 1);
        SetPayloadSourceFile("");
        // Some tests end the wizard, which sets Terminating. It is cleared here so the next test
        // starts with it unset.
        Terminating = false;
    }

    // A product installation with its list, as the detection would find it.
    void InstallProduct() {
        const std::string dir = root_.At("opt/Tavo/");
        fs::create_directories(dir);
        // The folder holds one file, Tavo. The removal test expects the whole folder to be gone
        // afterwards.
        test::WriteFile(dir + "Tavo", "x");
        // The list uses CRLF lines: a "Pfad" line for the folder, then a "Datei" line for each
        // file. The server's list in the last test has the same form.
        test::WriteFile(dir + "install.log", "Pfad " + dir + "\r\nDatei " + dir + "Tavo\r\n");
        SetupState.productFound = true;
        SetupState.ownProductFound = true;
        SetupState.softwarePath = dir;
    }

    // Shows the host, sizes the frame to it and lets pending events lay it out before grabbing.
    // The picture is saved in the build folder under the given name.
    void Snapshot(TFrame_Uninst& frame, const std::string& name) {
        host_.show();
        frame.resize(host_.size());
        QApplication::processEvents();
        frame.grab().save(QString::fromStdString(std::string(TAVO_BUILD_DIR) + "/" + name));
    }

    test::TempRoot root_;
    std::string opened_, oldPath_;
    QWidget host_;
};

// The cases show how the version is rewritten: blanks and the word Build are dropped ("11.2 Build
// 345" gives "11.2345"), and "&" becomes "%26" so it cannot split the query. The product name
// "Tavo" appears in lower case.
TEST(FrameUninstAddress, TellsTheFeedbackPageProductAndVersion) {
    AppInfo.MakerWebAddress = "www.zelvo.de";
    const struct {
        const char* version;
        const char* address;
    } cases[] = {
        {"11.2 Build 345", "http://www.zelvo.de/php/uninstall.php?programm=tavo&version=11.2345"},
        {"2026.12 (BUILD 1)",
         "http://www.zelvo.de/php/uninstall.php?programm=tavo&version=2026.12.1"},
        {"1.0 beta&x", "http://www.zelvo.de/php/uninstall.php?programm=tavo&version=1.0beta%26x"},
    };
    // Streaming the version labels a failing case with its input.
    for (const auto& c : cases)
        EXPECT_EQ(TFrame_Uninst::FeedbackAddress("Tavo", c.version), c.address) << c.version;
}

TEST_F(FrameUninstTest, OnlyTheServerInstalledOffersOnlyTheServer) {
    SetupState.serverFound = true;
    SetupState.serverPath = root_.At("opt/mysql/");
    TFrame_Uninst frame(&host_);
    frame.SetupUninstallWizard();
    const auto& c = frame.Components();
    // With only the server found, the wizard starts on the welcome page. The software box cannot
    // be chosen, and the server box is preset.
    EXPECT_EQ(c.PageControl->currentWidget(), c.sheetWillkommen);
    EXPECT_FALSE(c.Image1->pixmap().isNull()) << "the logo of the setup's payload";
    EXPECT_FALSE(c.softwarechk->isEnabled());
    EXPECT_FALSE(c.softwarechk->isChecked());
    EXPECT_TRUE(c.MySQLChk->isChecked());
    EXPECT_TRUE(c.datenchk->isEnabled());
    EXPECT_EQ(c.weiterbtn->text().toStdString(), "&Weiter");
    EXPECT_EQ(c.progtitel->text().toStdString(), "Zelvo Verbindomat");
    EXPECT_EQ(c.wwwbtn->text().toStdString(), "www.zelvo.de");
    EXPECT_EQ(c.titel->text().toStdString(),
              "Willkommen zur Deinstallation von\nZelvo Verbindomat");
    // The feedback page opened once, before anything was chosen.
    EXPECT_EQ(test::ReadFile(opened_),
              "http://www.zelvo.de/php/uninstall.php?programm=tavo&version=2026.121\n");
    c.datenchk->click();
    EXPECT_TRUE(c.datenchk->isChecked());
    Snapshot(frame, "uninst_willkommen.png");

    // Unchecking the server leaves nothing to remove. Weiter is disabled and reads "&wählen", and
    // the data box is disabled and cleared with it.
    c.MySQLChk->click();
    EXPECT_FALSE(c.weiterbtn->isEnabled());
    EXPECT_EQ(c.weiterbtn->text().toStdString(), "&wählen");
    EXPECT_FALSE(c.datenchk->isEnabled());
    EXPECT_FALSE(c.datenchk->isChecked());
    // Calling the handler directly bypasses the button's disabled state. The page stays, so the
    // handler must check that something is chosen.
    frame.weiterbtnClick();  // ignored while disabled
    EXPECT_EQ(c.PageControl->currentWidget(), c.sheetWillkommen);
    // Checking the server again enables the data box but does not restore its earlier check.
    c.MySQLChk->click();
    EXPECT_TRUE(c.weiterbtn->isEnabled());
    EXPECT_TRUE(c.datenchk->isEnabled());
    EXPECT_FALSE(c.datenchk->isChecked());
    // The first newline is the file's last character, so exactly one line was written: the clicks
    // opened the feedback page no second time.
    EXPECT_EQ(test::ReadFile(opened_).find('\n'), test::ReadFile(opened_).size() - 1);
}

// The buttons keep their letters whatever their caption; Escape is Abbruch and Return from a
// check box is Weiter.
TEST_F(FrameUninstTest, TheKeysOfTheButtons) {
    SetupState.serverFound = true;
    SetupState.serverPath = root_.At("opt/mysql/");
    TFrame_Uninst frame(&host_);
    frame.SetupUninstallWizard();
    host_.show();
    frame.resize(host_.size());
    const auto& c = frame.Components();
    EXPECT_EQ(c.abbruchbtn->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
    EXPECT_EQ(c.weiterbtn->shortcut(), QKeySequence(Qt::ALT | Qt::Key_W));
    c.MySQLChk->click();  // nothing chosen: "wählen"
    EXPECT_EQ(c.weiterbtn->shortcut(), QKeySequence::mnemonic(QString::fromUtf8("&wählen")));
    EXPECT_FALSE(c.weiterbtn->shortcut().isEmpty());
    // The server is checked again so Weiter is enabled; a disabled button would emit no clicked
    // signal and the count would stay zero.
    c.MySQLChk->click();

    int weiter = 0, abbruch = 0;
    // Counted, not run: the run itself is the other tests' matter.
    QObject::disconnect(c.weiterbtn, &QPushButton::clicked, nullptr, nullptr);
    QObject::disconnect(c.abbruchbtn, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(c.weiterbtn, &QPushButton::clicked, [&] { ++weiter; });
    QObject::connect(c.abbruchbtn, &QPushButton::clicked, [&] { ++abbruch; });
    // Each key press goes straight to the focused check box. The frame itself must map Return to
    // Weiter and Escape to Abbruch.
    const auto key = [&](int code) {
        c.datenchk->setFocus();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
        QApplication::sendEvent(c.datenchk, &press);
    };
    key(Qt::Key_Return);
    EXPECT_EQ(weiter, 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(abbruch, 1);
    // Escape triggers only Abbruch; Weiter's count stays at one.
    EXPECT_EQ(weiter, 1);
}

TEST_F(FrameUninstTest, NothingInstalledTellsSoAndEndsInOrder) {
    test::ScriptedPrompts prompts;
    // Neither product nor server is found, so the setup reports this once. The prompt is answered
    // with 0, and the program then ends.
    prompts.Expect(
        "Das Programm Zelvo Verbindomat 2026.12 (Build 1) und die Datenbank sind nicht installiert",
        0);
    TFrame_Uninst frame(&host_);
    frame.SetupUninstallWizard();
    EXPECT_TRUE(Terminating);
    // opened_ is never created, so not even the feedback page was opened.
    EXPECT_FALSE(fs::exists(opened_)) << "no feedback page for nothing removed";
}

TEST_F(FrameUninstTest, RunsTheRemovalSavesTheLogAndEnds) {
    InstallProduct();
    AppInfo.LogFilePath = root_.At("logs/tavosetup_run.log");
    fs::create_directories(root_.At("logs"));
    test::WriteFile(AppInfo.LogFilePath, "Protokoll dieses Laufs\r\n");
    TFrame_Uninst frame(&host_);
    frame.SetupUninstallWizard();
    const auto& c = frame.Components();
    EXPECT_TRUE(c.softwarechk->isChecked());
    EXPECT_FALSE(c.MySQLChk->isEnabled());
    EXPECT_FALSE(c.datenchk->isEnabled());

    // The first Weiter runs the whole removal before it returns; the folder is already gone on the
    // next line.
    frame.weiterbtnClick();
    EXPECT_EQ(c.PageControl->currentWidget(), c.sheetUninstall);
    EXPECT_FALSE(fs::exists(SetupState.softwarePath));
    const auto& lines = frame.Steps().Lines();
    ASSERT_GE(lines.size(), 2u);
    // The last line is a separator, as the failure test shows, so the result stands second to
    // last.
    EXPECT_EQ(lines[lines.size() - 2].caption, "Deinstallation abgeschlossen");
    EXPECT_TRUE(c.logspeichernbtn->isEnabled());
    EXPECT_TRUE(c.panelbuttons->isEnabled());
    EXPECT_TRUE(c.abbruchbtn->isHidden());
    Snapshot(frame, "uninst_deinstallation.png");

    const std::string chosen = root_.At("home/tester/Tavo.txt");
    // WhenShown answers the save dialog when it appears. The dialog offers only text files and
    // receives the chosen path.
    test::WhenShown("MySaveDialog", [&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->nameFilters(), QStringList({"Text-Datei (*.txt)"}));
        files->selectFile(QString::fromStdString(chosen));
        d.accept();
    });
    frame.logspeichernbtnClick();
    // The saved file is a byte-for-byte copy of the run's log, CRLF included.
    EXPECT_EQ(test::ReadFile(chosen), "Protokoll dieses Laufs\r\n");
    EXPECT_NE(test::ReadFile(opened_).find(chosen), std::string::npos) << "the copy is opened";

    frame.weiterbtnClick();
    EXPECT_EQ(c.PageControl->currentWidget(), c.sheetEnde);
    EXPECT_EQ(c.weiterbtn->text().toStdString(), "&Ende");
    EXPECT_EQ(c.Labelende->text().toStdString(), "Der Zelvo Verbindomat wurde deinstalliert.\n");
    Snapshot(frame, "uninst_ende.png");
    // The end page alone does not end the program; only the "&Ende" click below sets Terminating.
    EXPECT_FALSE(Terminating);
    frame.weiterbtnClick();
    EXPECT_TRUE(Terminating);
}

TEST_F(FrameUninstTest, AFailedRunSaysSoAndKeepsTheLogButtonOff) {
    InstallProduct();
    // Holding the product's named lock makes the product look as if it is still running.
    auto running = platform::NamedLock::TryAcquire(ProductLockName(), platform::LockPlace::Shared);
    ASSERT_TRUE(running.has_value());
    test::ScriptedPrompts prompts;
    // Any prompt whose text contains this phrase is answered with 1, which means giving up.
    test::ExpectedPrompt question("Beenden Sie das Programm", 1);  // the user gives up
    question.textContains = true;
    prompts.Expect(question);
    TFrame_Uninst frame(&host_);
    frame.SetupUninstallWizard();
    frame.weiterbtnClick();
    const auto& c = frame.Components();
    std::vector<std::string> tail;
    for (const auto& line : frame.Steps().Lines())
        tail.push_back(line.caption + " [" + std::to_string(line.state) + "]");
    ASSERT_GE(tail.size(), 4u);
    EXPECT_EQ(
        std::vector<std::string>(tail.end() - 4, tail.end()),
        (std::vector<std::string>{"Konnte Software nicht deinstallieren. Überprüfen Sie "
                                  "Rechte und laufende Prozesse. [149]",
                                  "--- [0]", "Deinstallation nicht erfolgreich [149]", "--- [0]"}));
    // A failed run leaves the log button off but Weiter on, and the product file stays in place.
    EXPECT_FALSE(c.logspeichernbtn->isEnabled());
    EXPECT_TRUE(c.weiterbtn->isEnabled());
    EXPECT_TRUE(fs::exists(SetupState.softwarePath + "Tavo"));
}

// The running product is asked about before anything goes: a cancel leaves the product with
// its database, the server's files and its entry untouched.
TEST_F(FrameUninstTest, TheRunningProductIsAskedAboutBeforeTheServerGoes) {
    InstallProduct();
    const std::string server = root_.At("opt/mysql/");
    fs::create_directories(server + "bin");
    test::WriteFile(server + "bin/mysqld", "x");
    test::WriteFile(server + "install.log",
                    "Pfad " + server + "\r\nDatei " + server + "bin/mysqld\r\n");
    SetupState.serverFound = true;
    SetupState.serverPath = server;
    platform::Registry reg(platform::RegHive::LocalMachine);
    // An uninstall entry for the server, checked after the run to show the entry was left alone.
    ASSERT_TRUE(reg.CreateKey(UninstallKey("MySQL5")));
    reg.CloseKey();
    auto running = platform::NamedLock::TryAcquire(ProductLockName(), platform::LockPlace::Shared);
    ASSERT_TRUE(running.has_value());
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt question("Beenden Sie das Programm", 1);  // the user gives up
    question.textContains = true;
    prompts.Expect(question);
    TFrame_Uninst frame(&host_);
    frame.SetupUninstallWizard();
    frame.weiterbtnClick();
    std::vector<std::string> lines;
    for (const auto& line : frame.Steps().Lines())
        lines.push_back(line.caption + " [" + std::to_string(line.state) + "]");
    // The whole list is exactly the four failure lines. No server step was logged before the
    // question about the running product ended the run.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Konnte Software nicht deinstallieren. Überprüfen Sie Rechte und "
                         "laufende Prozesse. [149]",
                         "--- [0]", "Deinstallation nicht erfolgreich [149]", "--- [0]"}));
    EXPECT_TRUE(fs::exists(server + "bin/mysqld"));
    EXPECT_TRUE(fs::exists(server + "install.log"));
    EXPECT_TRUE(reg.KeyExists(UninstallKey("MySQL5")));
    EXPECT_TRUE(fs::exists(SetupState.softwarePath + "Tavo"));
}

}  // namespace
}  // namespace tavo
