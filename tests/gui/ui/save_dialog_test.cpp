/*
 * Tests the save dialog: how the library's bar-separated filter string becomes Qt name filters,
 * which folder the dialog starts in, and two runs of the modal dialog driven through WhenShown,
 * one confirmed and one refused. The fixture gives each test a temporary root with a log folder
 * and an output folder and points the log folder there.
 */
#include "gui/ui/save_dialog.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QFileDialog>
#include <QLineEdit>

#include "foundation/app_info.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using test::WhenShown;

QFileDialog& AsFileDialog(QDialog& d) {
    // Valid only because the dialog shown under that name is a QFileDialog; the tests read its
    // file-dialog state through it.
    return static_cast<QFileDialog&>(d);
}

QString TypedName(QDialog& d) {
    auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
    // Returns placeholder text instead of dereferencing null when the name field is absent.
    return edit ? edit->text() : QString("<no name field>");
}

class MySaveDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // LogDir keeps a trailing slash, the form InitialDir is compared against.
        AppInfo.LogDir = root_.At("logs") + "/";
        std::filesystem::create_directories(root_.At("logs"));
        std::filesystem::create_directories(root_.At("out"));
    }
    test::TempRoot root_;
};

TEST(MySaveDialogFilter, ConvertsTheLibraryFormToQtNameFilters) {
    // "*.*" becomes Qt's "*", both in the description and as the mask. A description without
    // bracketed masks gets them appended, with semicolons turned into spaces. An empty string, or
    // one with no mask, gives the single filter "*".
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"Alle Dateien (*.*)|*.*", {"Alle Dateien (*)"}},
        {"Logdateien|*.log;*.txt|Alle Dateien (*.*)|*.*",
         {"Logdateien (*.log *.txt)", "Alle Dateien (*)"}},
        {"Programm (Tavo)|Tavo", {"Programm (Tavo)"}},
        {"", {"*"}},
        {"nur Text ohne Maske", {"*"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMySaveDialog::QtNameFilters(c.filter), c.expected) << c.filter;
}

TEST_F(MySaveDialog, StartsInLastFolderOrElseTheLogFolder) {
    // Right after the reset LastFolder is empty, so the log folder is used.
    EXPECT_EQ(TMySaveDialog().InitialDir, AppInfo.LogDir);
    AppInfo.LastFolder = root_.At("out") + "/";
    const TMySaveDialog dialog;
    EXPECT_EQ(dialog.InitialDir, AppInfo.LastFolder);
    EXPECT_EQ(dialog.Filter, "Alle Dateien (*.*)|*.*");
    EXPECT_TRUE(dialog.Opts.overwritePrompt);
    EXPECT_TRUE(dialog.Opts.pathMustExist);
    EXPECT_TRUE(dialog.Opts.resizable);
}

TEST_F(MySaveDialog, PresetFolderNameIsClearedAndAConfirmedSaveSetsLastFolder) {
    TMySaveDialog dialog;
    // A folder path with no file name is cleared, so the name field opens empty and the dialog
    // starts in the log folder.
    dialog.FileName = root_.At("out") + "/";
    const std::string chosen = root_.At("out") + "/setup.log";
    WhenShown("MySaveDialog", [this, chosen](QDialog& d) {
        QFileDialog& files = AsFileDialog(d);
        EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(files.directory().absolutePath().toStdString(), root_.At("logs"));
        EXPECT_EQ(TypedName(d), "");
        EXPECT_EQ(files.nameFilters(), QStringList({"Alle Dateien (*)"}));
        EXPECT_FALSE(files.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(files.isSizeGripEnabled());
        files.selectFile(QString::fromStdString(chosen));
        // accept runs the dialog's own check of the chosen name, as a click on Save would.
        d.accept();  // through the dialog's own check
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, chosen);
    // The folder of the confirmed file becomes LastFolder, with a trailing slash.
    EXPECT_EQ(AppInfo.LastFolder, root_.At("out") + "/");
}

TEST_F(MySaveDialog, AFileInAMissingFolderIsRefusedAndCancelKeepsLastFolder) {
    AppInfo.LastFolder = root_.At("out") + "/";
    const std::string missing = root_.At("out/fehlt") + "/";
    test::ScriptedPrompts prompts;
    // The scripted prompt expects this exact missing-folder message and answers it with button 0.
    prompts.Expect(test::ExpectedPrompt("Das Verzeichnis " + missing + " existiert nicht.", 0));
    TMySaveDialog dialog;
    WhenShown("MySaveDialog", [](QDialog& d) {
        auto* edit = d.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        edit->setText("fehlt/a.log");  // typed by the user, below the folder shown
        d.accept();
        // The refused accept leaves the dialog open, so it is rejected to end the modal loop.
        EXPECT_TRUE(d.isVisible());
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(AppInfo.LastFolder, root_.At("out") + "/");
    // Refusing the name does not create the missing folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace tavo
