/*
 * Tests of the directory chooser that drive it through its widgets. Each test registers a
 * WhenShown callback that runs once the dialog named "DirDialog" is on screen. The callback finds
 * the list, label and buttons by object name, acts on them and closes the dialog. The test body
 * meanwhile calls ChooseDirectory and checks its result, the folder written back and
 * AppInfo.LastFolder. The fixture builds a small tree of mixed-case folders, a hidden folder and
 * files under a temporary root, and frees the chooser after every test so that its folder does not
 * carry into the next test.
 */
#include "gui/ui/dir_dialog.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "foundation/app_info.h"
#include "foundation/folder_ops.h"
#include "gui/ui/drive_items.h"
#include "gui/ui/file_images.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using test::ExpectedPrompt;
using test::WhenShown;

namespace fs = std::filesystem;

// Lookups by object name return null when no child has that name; LabelText dereferences the label
// without checking for that.
QListWidget* List(QDialog& d) {
    return d.findChild<QListWidget*>("List");
}
QString LabelText(QDialog& d) {
    return d.findChild<QLabel*>("Label1")->text();
}
QPushButton* Button(QDialog& d, const char* name) {
    return d.findChild<QPushButton*>(name);
}

// Captions are returned in list order, so the tests can check both the sorting and where ".."
// sits.
QStringList Captions(QDialog& d) {
    QStringList out;
    for (int i = 0; i < List(d)->count(); ++i) out << List(d)->item(i)->text();
    return out;
}

// Returns the text of the first selected item, or an empty string when nothing is selected.
QString Selected(QDialog& d) {
    const auto items = List(d)->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Returns the kRootRole data of the selected item. The tests use a non-empty value to tell that
// the drive list is showing, since drive items carry a root as well as a caption.
QString SelectedRoot(QDialog& d) {
    const auto items = List(d)->selectedItems();
    return items.isEmpty() ? QString() : items.first()->data(TDirDialog::kRootRole).toString();
}

// Acts like a mouse click. The caption must match exactly one item, otherwise the assertion fails
// and the helper returns early. The item is then made current and selected, and itemClicked is
// emitted so the dialog's click handler runs.
void Select(QDialog& d, const QString& caption) {
    const auto found = List(d)->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    List(d)->setCurrentItem(found.first());
    found.first()->setSelected(true);
    emit List(d)->itemClicked(found.first());
}

// A key typed into the list, with its release.
void Type(QDialog& d, int key, const QString& text = {}) {
    // Press and release are both sent synchronously, so the dialog has handled the key before Type
    // returns.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(List(d), &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(List(d), &release);
}

class DirDialog : public ::testing::Test {
  protected:
    // Shared foundation state is reset before the tree is built, so every test starts from the
    // same globals.
    void SetUp() override {
        test::ResetFoundationState();
        // a/b holds three visible folders whose names differ only in the case of their first
        // letter, one hidden folder and four files, one of them hidden and one without a dot. a/c
        // is an empty sibling.
        for (const char* folder : {"a/b/Zeta", "a/b/alpha", "a/b/Beta", "a/b/.hidden", "a/c"})
            fs::create_directories(root_.At(folder));
        for (const char* file : {"a/b/readme.TXT", "a/b/Bild.png", "a/b/.profile", "a/b/ohne"})
            test::WriteFile(root_.At(file), "x");
    }
    // FreeDirDialog drops the chooser, which otherwise lives on between ChooseDirectory calls, as
    // the last test relies on.
    void TearDown() override { FreeDirDialog(); }

    // Folder paths end in "/" because the label and the folder written back use that form.
    std::string Folder(const std::string& relative) const { return root_.At(relative) + "/"; }

    test::TempRoot root_;
};

TEST_F(DirDialog, FirstCallWithoutStartFolderShowsTheDrivesWithTheRootFileSystemSelected) {
    // The expected Fixed image for "/" depends on the root file system being classed as Fixed on
    // this machine, so that is asserted first.
    ASSERT_EQ(platform::DriveKindOf("/"), platform::DriveKind::Fixed);
    WhenShown("DirDialog", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Verzeichnis wählen..."));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The dialog is sized to half the primary screen but at least 400 by 300; a 1920x1080
        // screen gives 960x540.
        EXPECT_EQ(d.width(), std::max(400, screen.width() / 2));
        EXPECT_EQ(d.height(), std::max(300, screen.height() / 2));
        EXPECT_EQ(SelectedRoot(d), "/");
        EXPECT_EQ(List(d)->currentItem()->data(TDirDialog::kImageRole).toInt(), kImageFixed);
        EXPECT_EQ(LabelText(d), "/");
        EXPECT_TRUE(Button(d, "Okbutton")->isEnabled());
        // In the drive view no folder is current, so a new folder has nowhere to go.
        EXPECT_FALSE(Button(d, "NeuerOrdnerBtn")->isEnabled());
        EXPECT_EQ(d.focusWidget(), List(d));
        Button(d, "Abbruchbutton")->click();
    });
    std::string folder;
    // Cancel returns false and leaves the empty folder argument as it was.
    EXPECT_FALSE(ChooseDirectory(folder, ""));
    EXPECT_EQ(folder, "");
}

TEST_F(DirDialog, ComponentsCarryTheirNamesAndCaptions) {
    TDirDialog& chooser = CreateDirDialog(nullptr);
    for (const char* name : {"Panel1", "Label1", "Panel2"})
        EXPECT_NE(chooser.findChild<QWidget*>(name), nullptr) << name;
    const std::pair<const char*, const char*> buttons[] = {
        {"BitBtn1", "Arbeitsplatz"},
        {"Okbutton", "&Ok"},
        {"Abbruchbutton", "&Abbruch"},
        {"NeuerOrdnerBtn", "&neues Verzeichnis"}};
    for (const auto& [name, caption] : buttons) {
        ASSERT_NE(Button(chooser, name), nullptr) << name;
        EXPECT_EQ(Button(chooser, name)->text(), caption);
    }
    EXPECT_TRUE(Button(chooser, "Okbutton")->isDefault());
    EXPECT_EQ(chooser.findChild<QWidget*>("List")->objectName(), "List");
}

// Of the start folder a/b/gone/deeper only a/b exists, so the chooser opens on the deepest
// ancestor that is there.
TEST_F(DirDialog, StartFolderOfWhichTwoLevelsExistOpensOnTheSecondWithFoldersOnly) {
    WhenShown("DirDialog", [this](QDialog& d) {
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a/b"));
        // Hidden names and files are left out; folders sorted without regard to case.
        EXPECT_EQ(Captions(d), QStringList({"..", "alpha", "Beta", "Zeta"}));
        // When a folder is opened, ".." is selected first.
        EXPECT_EQ(Selected(d), "..");
        EXPECT_TRUE(Button(d, "NeuerOrdnerBtn")->isEnabled());
        Button(d, "Okbutton")->click();
    });
    // OK returns true, writes the shown folder back into the argument and records it in
    // AppInfo.LastFolder.
    std::string folder = Folder("a/b/gone/deeper");
    ASSERT_TRUE(ChooseDirectory(folder, ""));
    EXPECT_EQ(folder, Folder("a/b"));
    EXPECT_EQ(AppInfo.LastFolder, Folder("a/b"));
}

TEST_F(DirDialog, FileModeListsFilesAfterFoldersWithTheirPictures) {
    // A non-empty second argument to ChooseDirectory switches the chooser to file mode, whose
    // title differs from that argument.
    WhenShown("DirDialog", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Datei wählen..."));
        // Folders come first and files follow; each group is sorted without regard to case, and
        // the hidden ".profile" is left out.
        EXPECT_EQ(Captions(d),
                  QStringList({"..", "alpha", "Beta", "Zeta", "Bild.png", "ohne", "readme.TXT"}));
        // Folders and ".." use image 0. Files get the index that FileImageIndex gives for their
        // extension: 13 for png, 10 for no extension and 12 for TXT.
        const std::pair<const char*, int> images[] = {
            {"..", 0}, {"alpha", 0}, {"Bild.png", 13}, {"ohne", 10}, {"readme.TXT", 12}};
        for (const auto& [caption, image] : images) {
            const auto item = List(d)->findItems(caption, Qt::MatchExactly).value(0);
            ASSERT_NE(item, nullptr) << caption;
            EXPECT_EQ(item->data(TDirDialog::kImageRole).toInt(), image) << caption;
        }
        // A file keeps the folder in the label; opening it confirms.
        Select(d, "ohne");
        // Return on a file accepts the dialog, and the folder written back is still a/b.
        Type(d, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    std::string folder = Folder("a/b");
    ASSERT_TRUE(ChooseDirectory(folder, "Datei öffnen"));
    EXPECT_EQ(folder, Folder("a/b"));
}

TEST_F(DirDialog, DotDotShowsTheParentWithTheFolderLeftSelectedAndAtTheRootTheDrives) {
    WhenShown("DirDialog", [this](QDialog& d) {
        // Opening ".." moves up to a and selects b, the folder just left. The label therefore
        // still names a/b: it follows the selected item, not CurrentFolder.
        Select(d, "..");
        Type(d, Qt::Key_Return);
        EXPECT_EQ(dynamic_cast<TDirDialog&>(d).CurrentFolder(), Folder("a"));
        EXPECT_EQ(Selected(d), "b");
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a/b"));
        // Click on a folder: the label names it.
        Select(d, "c");
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a/c"));
        Select(d, "..");
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a"));
        Button(d, "Abbruchbutton")->click();
    });
    std::string folder = Folder("a/b");
    // The chooser starts in a/b and is cancelled, so false is returned.
    EXPECT_FALSE(ChooseDirectory(folder, ""));
    // Closing keeps the label's folder, also when cancelled.
    EXPECT_EQ(AppInfo.LastFolder, Folder("a"));

    WhenShown("DirDialog", [](QDialog& d) {
        Select(d, "..");
        // Double-clicking ".." has the same effect as Return. From "/" it leads to the drive list
        // with the root file system selected.
        emit List(d)->itemDoubleClicked(List(d)->currentItem());
        EXPECT_EQ(SelectedRoot(d), "/");
        EXPECT_EQ(LabelText(d), "/");
        Button(d, "Abbruchbutton")->click();
    });
    // The second round starts at "/", so ".." can only lead to the drives.
    folder = "/";
    EXPECT_FALSE(ChooseDirectory(folder, ""));
}

TEST_F(DirDialog, KeysOpenTheItemShowTheDrivesAndAskForANewFolder) {
    WhenShown("DirDialog", [this](QDialog& d) {
        // Return on folder b opens it, and once inside, ".." is selected.
        Select(d, "b");
        Type(d, Qt::Key_Return);
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a/b"));
        EXPECT_EQ(Selected(d), "..");

        // This nested callback answers the input dialog that "n" opens while the chooser is still
        // running. The spaces around "  Neu  " are dropped, as the created folder's name shows.
        WhenShown("NeuerOrdnerDialog", [](QDialog& input) {
            EXPECT_EQ(input.windowTitle(), "Neues Verzeichnis");
            auto& asText = static_cast<QInputDialog&>(input);
            EXPECT_EQ(asText.labelText(), "Name");
            EXPECT_EQ(asText.textValue(), "");
            asText.setTextValue("  Neu  ");
            asText.accept();
        });
        // "n" in a folder asks for the name, creates the folder and refreshes the list at once.
        Type(d, Qt::Key_N, "n");
        EXPECT_TRUE(FolderExists(Folder("a/b/Neu")));
        EXPECT_TRUE(Captions(d).contains("Neu"));

        // The drives, with the drive of the folder shown selected.
        Type(d, Qt::Key_Backslash, "\\");
        // Backslash shows the drives and selects the root that DriveRootOf derives from the
        // current folder and the machine's real mount table.
        EXPECT_EQ(SelectedRoot(d).toStdString(),
                  DriveRootOf(Folder("a/b"), platform::MountPoints()));
        EXPECT_FALSE(Button(d, "NeuerOrdnerBtn")->isEnabled());
        // "n" does nothing while there is no folder to create it in.
        Type(d, Qt::Key_N, "n");
        // OpenDialog returning null shows that no name prompt was opened.
        EXPECT_EQ(test::OpenDialog("NeuerOrdnerDialog"), nullptr);
        Button(d, "Abbruchbutton")->click();
    });
    std::string folder = Folder("a");
    EXPECT_FALSE(ChooseDirectory(folder, ""));
}

// Names containing ':', '/' or '\' are refused with a notice. In the mixed names the notice names
// '/' ahead of ':' and '\' ahead of '/'.
TEST_F(DirDialog, NewFolderNameWithASeparatorOrColonShowsTheNoticeAndCreatesNothing) {
    const struct {
        const char* name;
        const char* notice;
    } cases[] = {
        {"a:b", "Name darf kein \":\" enthalten."},
        {"x/y:z", "Name darf kein \"/\" enthalten."},
        {"p\\q/r", "Name darf kein \"\\\" enthalten."},
    };
    for (const auto& c : cases) {
        // A new ScriptedPrompts for each case keeps the scripted notice, answered with button 0,
        // apart from the other cases.
        test::ScriptedPrompts prompts;
        prompts.Expect(ExpectedPrompt(c.notice, 0));
        WhenShown("DirDialog", [&c](QDialog& d) {
            WhenShown("NeuerOrdnerDialog", [&c](QDialog& input) {
                static_cast<QInputDialog&>(input).setTextValue(c.name);
                input.accept();
            });
            Button(d, "NeuerOrdnerBtn")->click();
            Button(d, "Abbruchbutton")->click();
        });
        std::string folder = Folder("a/c");
        EXPECT_FALSE(ChooseDirectory(folder, ""));
        // Nothing may be created: a/c stays empty, and no folder named after the part before the
        // colon appears.
        EXPECT_TRUE(FolderIsEmpty(Folder("a/c"))) << c.name;
        EXPECT_FALSE(fs::exists(Folder("a/c") + "a")) << c.name;
    }
}

TEST_F(DirDialog, OkIsDisabledWhileTheLabelIsEmpty) {
    TDirDialog& chooser = CreateDirDialog(nullptr);
    // The mount source is replaced before the dialog is shown; with no mounts the drive view has
    // nothing to list.
    chooser.SetMountSource([] { return std::vector<platform::MountPoint>{}; });
    WhenShown("DirDialog", [](QDialog& d) {
        EXPECT_EQ(List(d)->count(), 0);
        EXPECT_EQ(LabelText(d), "");
        // With an empty label there is no folder to confirm, so OK is disabled.
        EXPECT_FALSE(Button(d, "Okbutton")->isEnabled());
        // Enter on the empty list does nothing.
        Type(d, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        Button(d, "Abbruchbutton")->click();
    });
    std::string folder;
    EXPECT_FALSE(ChooseDirectory(folder, ""));
    // The label was empty, so LastFolder stays empty after closing.
    EXPECT_EQ(AppInfo.LastFolder, "");
}

TEST_F(DirDialog, StartFolderOnAMountPointThatIsMissingAsksUntilCancelled) {
    const std::string usb = Folder("media/usb");
    TDirDialog& chooser = CreateDirDialog(nullptr);
    // The removable mount sits at a path under the temporary root that is never created, so a
    // start folder on it is missing.
    chooser.SetMountSource([usb] {
        return std::vector<platform::MountPoint>{
            {"/", "ext4", "/dev/sda1", platform::DriveKind::Fixed},
            {usb, "vfat", "/dev/sdb1", platform::DriveKind::Removable}};
    });
    test::ScriptedPrompts prompts;
    // The "not ready" question is scripted twice with the same text and buttons. The first answer,
    // 0, retries; the second, 1, cancels, and the chooser then falls back to the drive list.
    ExpectedPrompt question("Laufwerk " + usb + " ist nicht bereit.", 0);  // wiederholen
    question.buttons = std::vector<std::string>{"&Wiederholen", AppInfo.CaptionCancel};
    prompts.Expect(question);
    question.answer = 1;  // abbrechen
    prompts.Expect(question);
    WhenShown("DirDialog", [usb](QDialog& d) {
        // A removable drive is captioned with its root, two spaces and "Floppy", as DriveItems
        // builds it.
        EXPECT_EQ(Captions(d), QStringList({"/", QString::fromStdString(usb + "  Floppy")}));
        EXPECT_EQ(SelectedRoot(d), "/");
        Button(d, "Abbruchbutton")->click();
    });
    std::string folder = usb;
    EXPECT_FALSE(ChooseDirectory(folder, ""));
}

TEST_F(DirDialog, ConfirmingAFolderThatVanishedAsksAndCancelKeepsTheChooserOpen) {
    test::ScriptedPrompts prompts;
    // Answer 1 picks the cancel caption at once.
    ExpectedPrompt question("Laufwerk " + Folder("a/c") + " ist nicht bereit.", 1);
    question.buttons = std::vector<std::string>{"wiederholen", AppInfo.CaptionCancel};
    prompts.Expect(question);
    WhenShown("DirDialog", [this](QDialog& d) {
        Select(d, "c");
        // The folder is removed after it is selected and before OK, so confirming finds it gone.
        fs::remove(root_.At("a/c"));
        Button(d, "Okbutton")->click();
        EXPECT_TRUE(d.isVisible());
        // After the cancel the dialog stays open with no current folder.
        EXPECT_EQ(dynamic_cast<TDirDialog&>(d).CurrentFolder(), "");
        // The chooser now shows the drives.
        EXPECT_FALSE(SelectedRoot(d).isEmpty());
        Button(d, "Abbruchbutton")->click();
    });
    std::string folder = Folder("a");
    EXPECT_FALSE(ChooseDirectory(folder, ""));
}

TEST_F(DirDialog, KeepsItsFolderBetweenCallsAndTakesLastFolderWhenCreated) {
    // LastFolder is read when the chooser is created. This makes a/c the start folder even though
    // the folder argument is empty.
    AppInfo.LastFolder = Folder("a/c");
    WhenShown("DirDialog", [this](QDialog& d) {
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a/c"));
        Select(d, "..");
        Type(d, Qt::Key_Return);
        Select(d, "b");
        Button(d, "Okbutton")->click();
    });
    std::string folder;
    ASSERT_TRUE(ChooseDirectory(folder, ""));
    EXPECT_EQ(folder, Folder("a/b"));
    EXPECT_EQ(AppInfo.LastFolder, Folder("a/b"));

    AppInfo.LastFolder.clear();  // read once, at creation
    // The second call has an empty argument and a cleared LastFolder, yet it opens on a/b because
    // the same chooser, which kept its folder, is shown again.
    WhenShown("DirDialog", [this](QDialog& d) {
        EXPECT_EQ(LabelText(d).toStdString(), Folder("a/b"));
        Button(d, "Okbutton")->click();
    });
    folder.clear();
    ASSERT_TRUE(ChooseDirectory(folder, ""));
    EXPECT_EQ(folder, Folder("a/b"));
}

}  // namespace
}  // namespace tavo
