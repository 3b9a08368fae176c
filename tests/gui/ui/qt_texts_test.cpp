// Qt's own texts in the standard dialogs are German once the program has loaded them.
#include "gui/ui/qt_texts.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "foundation/app_info.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/save_dialog.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using test::WhenShown;

// Collects the text of every button in every button box, in order, so a test can compare a
// dialog's whole button row at once.
QStringList ButtonTexts(QDialog& d) {
    QStringList texts;
    for (const QDialogButtonBox* box : d.findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* button : box->buttons()) texts << button->text();
    return texts;
}

QString LabelText(QDialog& d, const char* name) {
    const auto* label = d.findChild<QLabel*>(name);
    // A missing label yields a placeholder naming it, so the comparison fails with a readable
    // value instead of dereferencing null.
    return label ? label->text() : QString("<no %1>").arg(name);
}

// The picture is kept in the build folder to be looked at.
void Keep(QDialog& d, const char* file) {
    EXPECT_TRUE(d.grab().save(file)) << file;
}

class GermanQtTexts : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // The log folder is set inside a fresh temporary root and created, so a dialog that starts
        // there finds an existing folder.
        AppInfo.LogDir = root_.At("logs/");
        std::filesystem::create_directories(AppInfo.LogDir);
        ASSERT_TRUE(LoadGermanQtTexts()) << "qt6-translations-l10n is installed by install-deps";
    }
    test::TempRoot root_;
};

TEST_F(GermanQtTexts, TheSaveDialogSpeaksGerman) {
    TMySaveDialog dialog;
    WhenShown("MySaveDialog", [](QDialog& d) {
        Keep(d, "save_dialog_de.png");
        EXPECT_EQ(ButtonTexts(d), QStringList({"S&peichern", "Abbrechen"}));
        EXPECT_EQ(LabelText(d, "lookInLabel"), "Suchen in:");
        EXPECT_EQ(LabelText(d, "fileNameLabel"), "Datei&name:");
        EXPECT_EQ(LabelText(d, "fileTypeLabel"), "Dateien des Typs:");
        d.reject();
    });
    EXPECT_FALSE(dialog.Execute());
}

TEST_F(GermanQtTexts, TheNewFolderInputSpeaksGerman) {
    std::string folder = root_.At("logs/");
    WhenShown("DirDialog", [](QDialog& d) {
        // Scheduled from inside the outer action, this timer fires in the modal loop of the
        // new-folder input that the click below opens. The click returns only after the input is
        // rejected, and then the folder dialog is rejected too.
        WhenShown("NeuerOrdnerDialog", [](QDialog& input) {
            Keep(input, "new_folder_de.png");
            EXPECT_EQ(ButtonTexts(input), QStringList({"OK", "Abbrechen"}));
            input.reject();
        });
        d.findChild<QPushButton*>("NeuerOrdnerBtn")->click();
        d.reject();
    });
    // With both dialogs cancelled, no folder is chosen.
    EXPECT_FALSE(ChooseDirectory(folder, ""));
}

}  // namespace
}  // namespace tavo
