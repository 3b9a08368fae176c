/*
 * Drives the install wizard frame inside a real main window built under a private temporary root,
 * and checks its page order, button states, status line texts, folder choosers, options list and
 * the questions it raises. SetUp points the program-files and temp folders into the root and loads
 * this build's setup state before ShowForm creates the form. ShowForm replaces the frame's
 * disk-free query with a lookup in the freeSpace_ table, so each test decides what each folder
 * reports. Tests change SetupState or the table, call Start to rerun the wizard's setup, and then
 * move with Next and the back button. Expected questions are scripted with ScriptedPrompts,
 * answered by button index and counted through Pending and Asked.
 */
#include "gui/wizard/frame_inst.h"

#include <filesystem>
#include <map>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QPixmap>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QToolButton>

#include "foundation/app_info.h"
#include "foundation/translate.h"
#include "gui/app/mainform.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/ui/ui_style.h"
#include "install/program/post_install_options.h"
#include "payload/payload_frames.h"
#include "setup/setup_state.h"
#include "setup/status_line.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/gui/wizard/page_fit.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh main window. frame_ points into it: the form owns the frame, so frame_ is
// only valid while form_ lives. ShowForm sets it again whenever it rebuilds the form.
class FrameInst : public testing::Test {
  protected:
    // The order matters here. Globals are reset and the build's setup state is loaded before the
    // form exists, because ShowForm runs the start-up sequence that reads AppInfo and SetupState.
    void SetUp() override {
        test::ResetFoundationState();
        // With these separators the port 3306 is shown as "3.306", as the welcome-page test
        // expects.
        Separators = CapturedSeparators{",", ".", "."};
        test::UseSetupStateOfThisBuild();
        // The default folders derived from this land inside the root: the first test expects the
        // program folder and the server folder below opt/.
        AppInfo.ProgramFilesDir = root_.At("opt/");
        AppInfo.TempDir = root_.At("tmp/");
        AppInfo.MakerWebAddress = "www.zelvo.de";
        // The wizard reads its payload from this build's setup file. TearDown sets the path back
        // to empty so that no later test inherits it.
        SetPayloadSourceFile(TAVO_SETUP_FILE);
        // The folder must exist before its permissions can be replaced on the next line.
        fs::create_directories(root_.At("tmp"));
        // The setup only works in a temporary folder of the user alone.
        fs::permissions(root_.At("tmp"), fs::perms::owner_all, fs::perm_options::replace);
        // This runs last, once every global the start-up sequence reads has been set.
        ShowForm();
    }
    // Undoes SetUp in reverse. The form, and with it the frame, goes first, before the directory
    // dialog is freed and the payload path and separators are reset.
    void TearDown() override {
        form_.reset();
        FreeDirDialog();
        SetPayloadSourceFile("");
        Separators = CapturedSeparators{};
    }

    // The main window as the program shows it: its start-up sequence runs in the private
    // root, finds nothing installed and places the wizard.
    void ShowForm() {
        // The old form is destroyed before the new one is built, so two main windows never exist
        // at once. This matters when a test calls ShowForm again.
        form_.reset();
        form_ = std::make_unique<TMainform>();
        form_->FormCreate();
        form_->show();
        // The frame appears during the form's start-up events, so events are pumped at most ten
        // times until FrameInst returns it. A failing ASSERT here returns from ShowForm only, not
        // from the test.
        for (int i = 0; i < 10 && !form_->FrameInst(); ++i) QApplication::processEvents();
        ASSERT_NE(form_->FrameInst(), nullptr);
        frame_ = form_->FrameInst();
        C().passwort->SetText("geheim12");  // a local server's password that passes
        // The free space of folders comes from the table (other folders: 10 GB).
        frame_->SetDiskFree([this](const std::string& folder) {
            // Folders are compared as exact strings, so the tests store them in the form the
            // wizard asks for, with the trailing slash.
            const auto it = freeSpace_.find(folder);
            return it == freeSpace_.end() ? std::int64_t{10'000'000'000} : it->second;
        });
    }
    // The wizard's start again, after the test changed what the detection found.
    TFrame_Inst& Start() {
        // Reruns the wizard's setup on the existing frame, so SetupState changes made after
        // ShowForm take effect. One round of events lets the page switch and label updates settle.
        frame_->SetupInstallWizard();
        QApplication::processEvents();
        return *frame_;
    }
    const FrameInstComponents& C() const { return frame_->Components(); }
    std::string Page() const { return frame_->ActivePage()->objectName().toStdString(); }
    // Strips the '&' mnemonic markers, so a caption like "&Weiter" compares as "Weiter".
    std::string Weiter() const { return C().weiterbtn->text().remove('&').toStdString(); }
    void Next() { C().weiterbtn->click(); }
    // Welcome, then the licence page, where item 1 accepts (item 0 keeps Weiter disabled), then
    // the server page, the server licence and the software page: four Next clicks in all. This
    // only holds while a new server is to be installed, because an existing server skips the
    // server licence page.
    void ToSoftwarePage() {
        Next();
        C().Lizenzbox->Item(1)->click();
        Next();
        Next();
        Next();
        ASSERT_EQ(Page(), "sheetSoftware");
    }
    // The status line is shared global state, read as text here and through its warning flag
    // elsewhere.
    static std::string Status() { return StatusLine().text; }

    test::TempRoot root_;
    std::unique_ptr<TMainform> form_;
    TFrame_Inst* frame_ = nullptr;  // owned by the form
    // The lambda consults this table on every query, so entries added after ShowForm count the
    // next time the wizard asks. Folders missing from it report 10 GB.
    std::map<std::string, std::int64_t> freeSpace_;
};

// With no SetupState changes, the detection finds nothing installed and the wizard opens on the
// welcome page.
TEST_F(FrameInst, NothingInstalledOpensTheWelcomePageWithItsTexts) {
    Start();
    EXPECT_EQ(Page(), "sheetWillkommen");
    // The tab bar stays hidden, so pages change only through the wizard's buttons.
    EXPECT_TRUE(C().PageControl1->tabBar()->isHidden());
    EXPECT_EQ(C().titelprog->text().toStdString(), "Zelvo Verbindomat 2026.12 (Build 1)");
    EXPECT_EQ(C().titelprog2->text(), C().titelprog->text());
    EXPECT_EQ(C().willkommenlabel2->text().toStdString(),
              "Der Zelvo Verbindomat ist die einheitliche Softwarelösung für Adressen, Kalender, "
              "Schriftverkehr, Faxversand, SMS, PDF für kleine und mittlere Firmen aber auch "
              "Privatpersonen.\n\n\n\nDie Installation erfolgt in zwei Teilen:\n\nin Teil 1 "
              "werden das Programm und die notwendigen Komponenten installiert und in Teil 2 wird "
              "das Programm konfiguriert.\n\n\n\nDieses ist der 1. Teil.");
    EXPECT_EQ(C().wwwBtn->text().toStdString(), "www.zelvo.de");
    EXPECT_FALSE(C().imageWillkommen->pixmap().isNull());
    // The welcome picture must load with these exact dimensions.
    EXPECT_EQ(C().imageWillkommen->pixmap().size(), QSize(55, 323));

    // The licence texts, the paths and the local server's login.
    const std::string licence = C().memoLizenz->Text();
    // rfind with position 0 finds a match only at the very start, so this is a starts-with check.
    EXPECT_EQ(licence.rfind("Lizenzvertrag für Zelvo Verbindomat (Tavo)\n- - - ", 0), 0u)
        << licence;
    EXPECT_NE(licence.find("(im Folgenden „Hersteller“, www.zelvo.de"), std::string::npos);
    // Markup tags, an end marker and a trailing note are stripped from the licence before it is
    // shown. None of these strings may remain.
    for (const char* gone : {"<p>", "</h3>", "$ende$", "Hinweis: Der mitgelieferte"})
        EXPECT_EQ(licence.find(gone), std::string::npos) << gone;
    EXPECT_NE(C().MemoGPL->Text().find("GNU GENERAL PUBLIC LICENSE"), std::string::npos);
    EXPECT_NE(C().memoGPLde->Text().find("inoffizielle"), std::string::npos);
    // The port is shown with the thousands separator set in SetUp.
    EXPECT_EQ(C().porttxt->Text(), "3.306");

    // Choices is a snapshot of what the installation would get. Before any input, all defaults are
    // on.
    const InstallChoices choices = frame_->Choices();
    EXPECT_TRUE(choices.installProgram);
    EXPECT_EQ(choices.programDir, root_.At("opt/Tavo/"));
    EXPECT_TRUE(choices.installServer);
    EXPECT_EQ(choices.serverDir, root_.At("opt/Tavo/MYSQL/"));
    EXPECT_EQ(choices.login.host, "localhost");
    EXPECT_EQ(choices.login.port, 3306);
    EXPECT_EQ(choices.login.user, "tavo");  // root stays on the server's computer
    EXPECT_TRUE(choices.options.startMenu && choices.options.desktop && choices.options.autostart &&
                choices.options.allUsers);
    // An instruction, not a warning: the warning flag stays off.
    EXPECT_EQ(Status(), "Bitte Klicken Sie auf \"Weiter\" vom fortzufahren.");
    EXPECT_FALSE(StatusLine().warning);
}

// A table-driven walk. Each row's action starts from the state the previous row left, so the rows
// cannot be reordered or run on their own.
TEST_F(FrameInst, WeiterAndZurueckFollowThePageTable) {
    Start();
    struct Step {
        std::function<void()> act;
        const char* page;
        const char* weiter;
        bool weiterEnabled;
        bool backEnabled;
    };
    const Step steps[] = {
        {[] {}, "sheetWillkommen", "Weiter", true, false},
        {[this] { Next(); }, "sheetLizenz", "Weiter", false, true},
        {[this] { C().Lizenzbox->Item(1)->click(); }, "sheetLizenz", "Weiter", true, true},
        {[this] { Next(); }, "sheetMySQL", "Weiter", true, true},
        {[this] { Next(); }, "sheetLizenzSQL", "Akzeptieren", true, true},
        {[this] { Next(); }, "sheetSoftware", "Setup", true, true},
        {[this] { C().backbtn->click(); }, "sheetLizenzSQL", "Akzeptieren", true, true},
        {[this] { Next(); }, "sheetSoftware", "Setup", true, true},
        // An existing server skips the database licence both ways.
        {[this] {
             // The check box alone does not clear the failed-check flag, so the test sets the
             // public field directly, as if a server check had passed.
             C().dbinstalliertChk->setChecked(true);
             frame_->dbCheckFailed = false;  // as after a successful "Prüfen"
             C().backbtn->click();
             C().backbtn->click();
         },
         "sheetMySQL", "Weiter", true, true},
        {[this] { Next(); }, "sheetSoftware", "Setup", true, true},
        {[this] { C().backbtn->click(); }, "sheetMySQL", "Weiter", true, true},
        {[this] { C().backbtn->click(); }, "sheetLizenz", "Weiter", true, true},
        {[this] { C().backbtn->click(); }, "sheetWillkommen", "Weiter", true, false},
    };
    // Each row runs its action first. Its page name then labels any failing expectation.
    for (const auto& step : steps) {
        step.act();
        SCOPED_TRACE(step.page);
        EXPECT_EQ(Page(), step.page);
        EXPECT_EQ(Weiter(), step.weiter);
        EXPECT_EQ(C().weiterbtn->isEnabled(), step.weiterEnabled);
        EXPECT_EQ(C().backbtn->isEnabled(), step.backEnabled);
    }
}

// The licence choice is applied the moment a radio item is clicked; the user does not have to
// leave the page.
TEST_F(FrameInst, TheLicenceChoiceDecidesWeiterAtOnce) {
    Start();
    Next();
    ASSERT_EQ(Page(), "sheetLizenz");
    // The default item 0 keeps Weiter disabled until the user accepts.
    EXPECT_EQ(C().Lizenzbox->ItemIndex(), 0);
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_EQ(Status(),
              "Bitte lesen Sie sich den Lizenzvertrag und entscheiden dann, ob Sie diesen "
              "aktzeptieren");
    C().Lizenzbox->Item(1)->click();
    EXPECT_TRUE(C().weiterbtn->isEnabled());
    C().Lizenzbox->Item(0)->click();
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    Next();  // a disabled Weiter does nothing
    EXPECT_EQ(Page(), "sheetLizenz");
}

// The options list: four check boxes and a separator, all checked at first. What the user
// toggles on screen is what the installation gets, entry by entry.
TEST_F(FrameInst, TheOptionsListCarriesItsChecksIntoTheChoices) {
    Start();
    ToSoftwarePage();
    TListView2* list = C().viewOptionen;
    // Four options plus one separator, which sits at kOptionSeparator.
    ASSERT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), "Optionen");
    const QTreeWidgetItem* separator = list->topLevelItem(kOptionSeparator);
    EXPECT_EQ(separator->text(0).toStdString(), "---");
    // The separator is not user-checkable and carries no check-state data, so it draws no check
    // box.
    EXPECT_FALSE(separator->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(separator->data(0, Qt::CheckStateRole).isValid()) << "no check box";
    // Every entry fits the list, check box and picture included.
    QStyleOptionViewItem look;
    look.initFrom(list->viewport());
    const int iconSize = list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, list);
    look.decorationSize = QSize(iconSize, iconSize);
    // Each entry must be no wider than the column, and its bottom edge must lie inside the
    // viewport. No entry may be clipped or need scrolling.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QSize need = list->itemDelegate()->sizeHint(look, list->model()->index(i, 0));
        EXPECT_LE(need.width(), list->columnWidth(0)) << i;
        EXPECT_LE(list->visualItemRect(list->topLevelItem(i)).bottom(), list->viewport()->height())
            << i;
    }
    EXPECT_LE(list->columnWidth(0), list->viewport()->width());

    // Sends Space to the list. On a checkable current item, Qt's item view toggles its check
    // state.
    const auto space = [list] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(list, &press);
    };
    // One row per option: its entry, the picture it shows, and a member pointer into LinkOptions
    // for the field it controls.
    const struct {
        OptionEntry entry;
        tbild picture;
        bool LinkOptions::*choice;
    } cases[] = {
        {OptionEntry::StartMenu, bi_menu, &LinkOptions::startMenu},
        {OptionEntry::Desktop, bi_desktop, &LinkOptions::desktop},
        {OptionEntry::Autostart, bi_none, &LinkOptions::autostart},
        {OptionEntry::AllUsers, bi_none, &LinkOptions::allUsers},
    };
    // The picture of an entry, or an empty place of the same size.
    const auto pictureOf = [](const QIcon& icon) { return icon.pixmap(16).toImage(); };
    // Entries without a picture are expected to carry a fully transparent image of the same size.
    // It is built here by taking a real picture and clearing it.
    QImage empty = pictureOf(PictureIcon(bi_menu));
    empty.fill(Qt::transparent);
    for (const auto& c : cases) {
        QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(c.entry));
        SCOPED_TRACE(OptionCaption(c.entry));
        // The caption on screen is the one its step lines name.
        EXPECT_EQ(item->text(0).toStdString(), OptionCaption(c.entry));
        EXPECT_EQ(item->checkState(0), Qt::Checked);
        EXPECT_EQ(pictureOf(item->icon(0)),
                  c.picture == bi_none ? empty : pictureOf(PictureIcon(c.picture)));
        // Unchecks one entry, checks that only its own field in Choices turns false, and then
        // checks it again. Each case leaves all four on for the next one.
        list->setCurrentItem(item);
        space();
        EXPECT_EQ(item->checkState(0), Qt::Unchecked);
        const LinkOptions unchecked = frame_->Choices().options;
        // The table entries are compared by address, so the expected value is true for every entry
        // except the one just toggled.
        for (const auto& other : cases)
            EXPECT_EQ(unchecked.*other.choice, &other != &c) << OptionCaption(other.entry);
        space();
        const LinkOptions again = frame_->Choices().options;
        EXPECT_TRUE(again.startMenu && again.desktop && again.autostart && again.allUsers);
    }
    // Now all four are unchecked in turn, and every choice must read false.
    for (const auto& c : cases) {
        list->setCurrentItem(list->topLevelItem(static_cast<int>(c.entry)));
        space();
    }
    const LinkOptions none = frame_->Choices().options;
    EXPECT_FALSE(none.startMenu || none.desktop || none.autostart || none.allUsers);
    // The separator takes no check.
    list->setCurrentItem(list->topLevelItem(kOptionSeparator));
    space();
    EXPECT_FALSE(separator->data(0, Qt::CheckStateRole).isValid());
}

// The limit is 50,000,000 bytes. 49,999,999 shows as 49 MByte, so the figure is cut, not rounded,
// and it blocks. -1 shows "-" and blocks. Exactly 50,000,000 passes, so the limit is inclusive.
TEST_F(FrameInst, TooLittleSpaceForTheProgramBlocksOnlyWhileItIsToBeInstalled) {
    const std::string program = root_.At("opt/Tavo/");
    const struct {
        std::int64_t bytes;
        const char* shown;
        bool blocks;
    } cases[] = {
        {49'999'999, "Freier Speicherplatz: 49 MByte", true},
        {-1, "Freier Speicherplatz: -", true},
        {50'000'000, "Freier Speicherplatz: 50 MByte", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The key is the default program folder, the one the software page starts with.
        freeSpace_[program] = c.bytes;
        // Each case restarts the wizard from the welcome page and walks back, so the software page
        // reads the new free space.
        Start();
        ToSoftwarePage();
        EXPECT_EQ(C().speicherfrei2->text().toStdString(), c.shown);
        EXPECT_EQ(C().LabelRequiredSpaceSoftware->text().toStdString(),
                  "Freier Speicherplatz benötigt: 50 MB");
        EXPECT_EQ(C().pfadProgramm->Fehler(), c.blocks);
        EXPECT_EQ(C().weiterbtn->isEnabled(), !c.blocks);
        EXPECT_EQ(StatusLine().warning, c.blocks);
        if (c.blocks) {
            EXPECT_EQ(Status(), "Achtung: Freier Speicherplatz ist zu klein");
        }
        // Without the program its folder does not matter.
        C().SoftwareChk->click();
        EXPECT_TRUE(C().weiterbtn->isEnabled());
        EXPECT_FALSE(C().pfadProgramm->isEnabled());
        EXPECT_FALSE(C().viewOptionen->isEnabled());
        EXPECT_FALSE(StatusLine().warning);
        // Turning it back on brings the block back. The next page is the installation page only
        // when the space suffices.
        C().SoftwareChk->click();
        EXPECT_EQ(C().weiterbtn->isEnabled(), !c.blocks);
        EXPECT_EQ(frame_->nextPage() == C().sheetInstall, !c.blocks);
    }
}

// The field holds a folder that does not end in the product's folder. Even after the chooser is
// cancelled, the wizard offers that folder with the product's folder appended. Answer 0 takes it.
TEST_F(FrameInst, ACancelledChooserStillOffersTheSuggestion) {
    Start();
    ToSoftwarePage();
    fs::create_directories(root_.At("daten"));
    const std::string chosen = root_.At("daten/");
    C().pfadProgramm->SetText(chosen);
    // Free space is registered for the suggested folder, not for daten/, so 123,000,000 bytes
    // shown as 123 MByte proves the figure was reread after the field changed.
    freeSpace_[chosen + "Tavo/"] = 123'000'000;
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt suggestion("Wir empfehlen Ihnen " + chosen +
                                        "Tavo/ als Installationsverzeichnis.\r\n"
                                        "Möchten Sie diesen nehmen?",
                                    0);
    suggestion.buttons = std::vector<std::string>{"&Ja, bitte", "ignorieren"};
    prompts.Expect(suggestion);
    // Handles the next dialog with this object name as soon as it shows. Rejecting it acts as
    // Cancel.
    test::WhenShown("DirDialog", [](QDialog& d) { d.reject(); });
    C().pfadProgramm->Button()->click();
    EXPECT_EQ(C().pfadProgramm->Text(), chosen + "Tavo/");
    EXPECT_EQ(C().speicherfrei2->text().toStdString(), "Freier Speicherplatz: 123 MByte");
    EXPECT_EQ(prompts.Pending(), 0u);

    // A folder that already ends in the product's name is taken without a question.
    test::WhenShown("DirDialog", [](QDialog& d) { d.reject(); });
    // Asked counts across both clicks. It stays at 1, proving the second click raised no question.
    C().pfadProgramm->Button()->click();
    EXPECT_EQ(C().pfadProgramm->Text(), chosen + "Tavo/");
    EXPECT_EQ(prompts.Asked().size(), 1u);
}

// The server folder is only ever suggested as the default would have it, and a cancelled
// chooser leaves the field alone.
TEST_F(FrameInst, TheServerFolderSuggestionFollowsTheDefault) {
    const struct {
        const char* field;    // the field's folder (made when it ends in "/")
        bool confirm;         // Ok in the chooser, else Escape
        const char* offered;  // the suggested folder, empty: no question
        int answer;
        const char* result;
    } cases[] = {
        {"opt/Tavo/MYSQL/", false, "", 0, "opt/Tavo/MYSQL/"},
        {"opt/Tavo/MYSQL/", true, "", 0, "opt/Tavo/MYSQL/"},
        {"srv/Tavo/MySQL5/", true, "", 0, "srv/Tavo/MySQL5/"},
        {"daten/", false, "", 0, "daten/"},
        {"daten/", true, "daten/Tavo/MYSQL/", 0, "daten/Tavo/MYSQL/"},
        {"daten/", true, "daten/Tavo/MYSQL/", 1, "daten/"},
    };
    // Licence accepted, then on to the server page, where the server folder field lives.
    Start();
    Next();
    C().Lizenzbox->Item(1)->click();
    Next();
    ASSERT_EQ(Page(), "sheetMySQL");
    for (const auto& c : cases) {
        const std::string field = root_.At(c.field);
        // The folder is created so the chooser can open on it.
        fs::create_directories(field);
        C().pfadsql->SetText(field);
        // A fresh script for each case, so Asked counts this case's questions alone.
        test::ScriptedPrompts prompts;
        // An empty offered string means no question is expected, so none is scripted.
        if (*c.offered) {
            test::ExpectedPrompt offer("Wir empfehlen Ihnen " + root_.At(c.offered) +
                                           " als Installationsverzeichnis.\r\n"
                                           "Möchten Sie diesen nehmen?",
                                       c.answer);
            prompts.Expect(offer);
        }
        if (c.confirm)
            test::WhenShown("DirDialog",
                            [](QDialog& d) { d.findChild<QAbstractButton*>("Okbutton")->click(); });
        else
            test::WhenShown("DirDialog", [](QDialog& d) { d.reject(); });
        C().pfadsql->Button()->click();
        EXPECT_EQ(C().pfadsql->Text(), root_.At(c.result)) << c.field << " " << c.confirm;
        EXPECT_EQ(prompts.Asked().size(), *c.offered ? 1u : 0u) << c.field << " " << c.confirm;
    }
}

// The default folder reports 900,000,000 bytes, so the page starts unblocked. The small folder
// reports 20,000,000, below the 50,000,000 limit.
TEST_F(FrameInst, AfterANewFolderTheFreeSpaceShownIsThatOfTheNewFolder) {
    freeSpace_[root_.At("opt/Tavo/")] = 900'000'000;
    fs::create_directories(root_.At("klein"));
    const std::string small = root_.At("klein/");
    freeSpace_[small] = 20'000'000;
    Start();
    ToSoftwarePage();
    EXPECT_EQ(C().speicherfrei2->text().toStdString(), "Freier Speicherplatz: 900 MByte");
    EXPECT_TRUE(C().weiterbtn->isEnabled());

    C().pfadProgramm->SetText(small);
    // Matched by substring: only the start of the suggestion is checked. Answer 1 declines it and
    // keeps the folder that was chosen.
    test::ExpectedPrompt declined("Wir empfehlen Ihnen " + small + "Tavo/", 1);
    declined.textContains = true;
    test::ScriptedPrompts prompts;
    prompts.Expect(declined);
    // The chooser opens on the field's folder; Ok takes it, the suggestion is declined.
    test::WhenShown("DirDialog",
                    [](QDialog& d) { d.findChild<QAbstractButton*>("Okbutton")->click(); });
    C().pfadProgramm->Button()->click();
    EXPECT_EQ(C().pfadProgramm->Text(), small);
    // The free space follows the folder now in the field, so 20 MByte blocks Weiter and raises the
    // warning.
    EXPECT_EQ(C().speicherfrei2->text().toStdString(), "Freier Speicherplatz: 20 MByte");
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_EQ(Status(), "Achtung: Freier Speicherplatz ist zu klein");
}

// A folder the server's settings could not hold (a backslash) or that would break a line of a
// list (a control character) keeps Weiter off on its page, with the field's error.
TEST_F(FrameInst, AFolderWithABackslashOrAControlCharacterStaysOnItsPage) {
    Start();
    // A backslash in the server folder.
    C().pfadsql->SetText(root_.At("opt/Tavo\\Neu/MYSQL/"));
    // A newline in the program folder.
    C().pfadProgramm->SetText(root_.At("opt/Tavo\nNeu/"));
    Next();
    C().Lizenzbox->Item(1)->click();
    Next();
    ASSERT_EQ(Page(), "sheetMySQL");
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_NE(Status().find("Der Pfad darf keinen umgekehrten Schrägstrich (\\) enthalten"),
              std::string::npos)
        << Status();
    // Fixing the server folder alone is not checked here. The password change is what triggers the
    // page's refresh.
    C().pfadsql->SetText(root_.At("opt/Tavo/MYSQL/"));
    C().passwort->SetText("geheim123");  // a change of the page's fields refreshes it
    EXPECT_TRUE(C().weiterbtn->isEnabled()) << Status();
    // Next to the server licence page, then Next to the software page.
    Next();
    Next();
    ASSERT_EQ(Page(), "sheetSoftware");
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_NE(Status().find("Text enthält ein Steuerzeichen"), std::string::npos) << Status();
}

// Escape means Abbruch, with its question, from whichever control has the focus.
TEST_F(FrameInst, EscapeAsksTheCloseQuestion) {
    Start();
    // The casts give the braced list one element type, QWidget*, so the range-for can deduce it.
    for (QWidget* focus :
         {static_cast<QWidget*>(C().weiterbtn), static_cast<QWidget*>(C().wwwBtn)}) {
        focus->setFocus();
        test::ScriptedPrompts prompts;
        // Answer 1 keeps the setup open, so the window must stay visible after each Escape.
        prompts.Expect(test::ExpectedPrompt("Wollen Sie das Setup wirklich abbrechen?", 1));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        EXPECT_EQ(prompts.Pending(), 0u) << focus->objectName().toStdString();
        EXPECT_TRUE(form_->isVisible());
    }
}

// Abbruch asks first, and answer 1 keeps the window. Then Weiter is given the "Ende" caption and
// closes without asking: Asked stays at the one question from Abbruch.
TEST_F(FrameInst, EndeClosesWithoutTheCloseQuestionAbbruchAsks) {
    Start();
    test::ScriptedPrompts prompts;
    test::ExpectedPrompt keep("Wollen Sie das Setup wirklich abbrechen?", 1);
    prompts.Expect(keep);
    C().abbruchbtn->click();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(prompts.Pending(), 0u);

    // The caption is set through TranslateText, the same way the frame gets its texts.
    C().weiterbtn->setText(QString::fromStdString(TranslateText("Ende")));
    Next();
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(Terminating);
    EXPECT_EQ(prompts.Asked().size(), 1u);
}

// In each case an existing installation blocks the setup: a sibling product, the same version, or
// an installed version newer than the setup. Each raises a final notice with the setup picture,
// ends the setup and hides the form.
TEST_F(FrameInst, WhatIsInstalledDecidesTheFirstPageOrEndsTheSetup) {
    const struct {
        bool sibling, same, newer;
        const char* fatal;
    } cases[] = {
        {true, false, true,
         "Aus Kompatibilitätsgründen können Sie nicht Tavo auf Sarn installieren"},
        {false, true, false, "Diese Version von Zelvo Verbindomat ist bereits aktuell."},
        {false, false, false,
         "Es ist bereits eine aktuellere Version von Zelvo Verbindomat installiert worden."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fatal);
        // Terminating is global and stays set once a case ends the setup, so it is cleared before
        // each case.
        Terminating = false;
        // The form is rebuilt first. The detection results are set afterwards and read by Start.
        ShowForm();
        SetupState.productFound = true;
        SetupState.siblingFound = c.sibling;
        SetupState.sameVersion = c.same;
        SetupState.setupNewer = c.newer;
        test::ScriptedPrompts prompts;
        test::ExpectedPrompt fatal(std::string(c.fatal) + "\r\n\r\nEnde.", 0);
        fatal.picture = bi_setup;
        prompts.Expect(fatal);
        Start();
        EXPECT_TRUE(Terminating);
        EXPECT_FALSE(form_->isVisible());
    }
}

// An older own installation opens the update page with no question. Weiter and back are off there,
// because the page is left through its own button.
TEST_F(FrameInst, AnOlderInstallationOpensTheUpdatePage) {
    SetupState.productFound = true;
    SetupState.ownProductFound = true;
    SetupState.setupNewer = true;
    test::ScriptedPrompts prompts;  // no question
    Start();
    EXPECT_EQ(Page(), "sheetExists");
    EXPECT_EQ(C().existlabel2->text().toStdString(), "Zelvo Verbindomat ist bereits installiert.");
    EXPECT_EQ(C().titelprog2->text().toStdString(), "Zelvo Verbindomat 2026.12 (Build 1)");
    EXPECT_FALSE(C().weiterbtn->isEnabled());
    EXPECT_FALSE(C().backbtn->isEnabled());
    EXPECT_FALSE(C().imageExists->pixmap().isNull());
    EXPECT_FALSE(Terminating);
}

// Every page as the user sees it, kept beside the test for a look; every fixed text fits
// its place and no two controls of a page overlap.
TEST_F(FrameInst, EveryPageShowsItsTextsWithoutCutsOrOverlaps) {
    SwitchUiStyleOn(Qt::white);
    // The form is rebuilt so every widget is created under the style just switched on. That is
    // also why the password is set again.
    ShowForm();
    C().passwort->SetText("geheim12");
    // Each page is shown and refreshed, and events are processed so the grab sees the final
    // layout. The whole window must be 600 by 460.
    const auto checkPage = [this](QWidget* page) {
        frame_->ShowPage(page);
        frame_->UpdatePage();
        QApplication::processEvents();
        const std::string name = page->objectName().toStdString();
        const QImage shot = form_->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(600, 460));
        shot.save(QString::fromStdString("wizard_" + name + ".png"));
        test::ExpectPageShowsItsTexts(page, name);
    };
    // Entering the installation page installs; its pictures come from the install page test.
    for (int i = 0; i < C().PageControl1->count(); ++i)
        if (C().PageControl1->widget(i) != C().sheetExists &&
            C().PageControl1->widget(i) != C().sheetInstall)
            checkPage(C().PageControl1->widget(i));
    // The update page needs a found, older installation, so it is reached through Start after the
    // other pages.
    SetupState.productFound = true;
    SetupState.setupNewer = true;
    Start();
    checkPage(C().sheetExists);
    // Each button in the button panel must be at least as wide as its size hint, so no caption is
    // cut.
    for (QAbstractButton* button : C().panelbuttons->findChildren<QAbstractButton*>())
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
}

}  // namespace
}  // namespace tavo
