/*
 * Runs the install wizard over a tab control whose tab bar is hidden, so the pages change only
 * through Weiter, Zurück and the key handling here. The constructor builds and scales the form,
 * puts a step list view on the install page, binds it to steps_ and makes steps_ the active step
 * list. It also pairs each page with its Refresh method and connects the buttons.
 * SetupInstallWizard picks the first page: a blocking message, the page for an existing product,
 * or the welcome page. After that, each Weiter or Zurück moves to nextPage_ or previousPage_ and
 * calls UpdatePage. Choices gathers what the pages hold into one InstallChoices for the
 * installation.
 */
#include "gui/wizard/frame_inst.h"
#include "gui/ui/text_scale.h"

#include <algorithm>

#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>

#include "foundation/app_info.h"
#include "foundation/cp1252.h"
#include "foundation/dates.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/orderly_end.h"
#include "foundation/rights.h"
#include "foundation/shell_start.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/views/step_list_view.h"
#include "gui/views/support_vnc.h"
#include "install/checks/database_page.h"
#include "install/checks/entry_checks.h"
#include "install/checks/free_space.h"
#include "install/checks/licence_text.h"
#include "install/checks/suggest_directory.h"
#include "payload/payload_frames.h"
#include "setup/installation_detection.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

// The memo and label controls break lines at "\n" alone.
QString Shown(std::string text) {
    // Texts here are written with "\r\n", as the welcome text is, so each pair becomes a single
    // "\n" and no lone "\r" reaches the control.
    ReplaceAll(text, "\r\n", "\n");
    return QString::fromStdString(text);
}

// The Weiter captions with their keyboard letters; none clashes with "&Zurück" or "&Abbruch".
std::string WithMnemonic(const std::string& caption) {
    // "A" already belongs to Abbruch, so "Akzeptieren" takes its "k" (Alt+K); every other caption
    // takes its first letter, "Weiter" becoming "&Weiter". An empty caption stays empty, so no
    // lone "&" is shown.
    if (caption == "Akzeptieren") return "A&kzeptieren";
    return caption.empty() ? caption : "&" + caption;
}

// Return in a multi-line edit is a new line, so PressDefaultButton leaves such a control alone.
bool IsMultiLine(const QWidget* widget) {
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// Uses isVisibleTo the window rather than isVisible, so a control on a page counts before the
// window itself is shown.
bool CanTakeFocus(const QWidget* widget) {
    return widget && widget->isEnabled() && widget->isVisibleTo(widget->window()) &&
           widget->focusPolicy() != Qt::NoFocus;
}

// A block that cannot be loaded gives an empty text, so the memo it fills stays empty.
std::string BlockText(const char* component) {
    TBinaryData block;
    if (!LoadSmallBlock(component, block)) return {};
    return block.GetAllText();
}

// The checks as the welcome page's Weiter runs them: false keeps the page; an end of the
// setup is carried out here.
bool EntryChecksPass(TFrame_Inst& frame) {
    // The checks get every fact from this environment, and the home page through a callback into
    // the frame.
    EntryEnvironment environment;
    environment.setupVersion = SetupState.setupVersion;
    environment.now = NowDateTime();
    environment.administrator = IsAdministrator();
    environment.newerThanVista = IsNewerThanVista();
    environment.openHomePage = [&frame] { frame.wwwbtnClick(); };
    const EntryCheckResult result = RunEntryChecks(environment);
    // End is carried out at once; then, like any result other than Continue, it returns false and
    // keeps the welcome page.
    if (result == EntryCheckResult::End) OrderlyEnd();
    return result == EntryCheckResult::Continue;
}

}  // namespace

TFrame_Inst::TFrame_Inst(QWidget* owner)
    : TMyFrame(owner), c_(BuildFrameInstForm(*this)), diskFree_(FreeSpaceForFolder) {
    // Larger text grows the fixed places of the pages with it.
    const double scale = TextScale(*this);
    ScaleFixedLayout(*this, scale);
    // The step list view is created after ScaleFixedLayout has run, so its place is scaled on its
    // own with the same factor.
    c_.viewLogGeometry = Scaled(c_.viewLogGeometry, scale);
    viewLog_ = std::make_unique<TStepListView>(c_.sheetInstall);
    viewLog_->setGeometry(c_.viewLogGeometry);
    // Bound before it is registered, so the view follows steps_ from the first line written into
    // it.
    viewLog_->Bind(steps_);
    SetActiveStepList(&steps_);
    // Pairs each page widget with the method that refreshes it.
    pageRules_ = {
        {c_.sheetWillkommen, &TFrame_Inst::RefreshWillkommen},
        {c_.sheetLizenz, &TFrame_Inst::RefreshLizenz},
        {c_.sheetMySQL, &TFrame_Inst::RefreshMySQL},
        {c_.sheetLizenzSQL, &TFrame_Inst::RefreshLizenzSQL},
        {c_.sheetSoftware, &TFrame_Inst::RefreshSoftware},
        {c_.sheetInstall, &TFrame_Inst::RefreshInstall},
        {c_.sheetExists, &TFrame_Inst::RefreshExists},
    };
    ConnectHandlers();
    ConnectDatabaseHandlers();
    ConnectInstallHandlers();
    // Kept as a callback and run by weiterbtnClick only while the welcome page is shown.
    SetEntryChecks([this] { return EntryChecksPass(*this); });
}

TFrame_Inst::~TFrame_Inst() {
    // Clears the registration only while it is still this frame's list, so a list registered later
    // by someone else stays.
    if (&ActiveStepList() == &steps_) SetActiveStepList(nullptr);
}

TStepListView* TFrame_Inst::viewLog() const {
    return viewLog_.get();
}

void TFrame_Inst::ConnectHandlers() {
    QObject::connect(c_.weiterbtn, &QPushButton::clicked, this, [this] { weiterbtnClick(); });
    QObject::connect(c_.backbtn, &QPushButton::clicked, this, [this] { backbtnClick(); });
    QObject::connect(c_.abbruchbtn, &QPushButton::clicked, this, [this] { abbruchbtnClick(); });
    QObject::connect(c_.wwwBtn, &QPushButton::clicked, this, [this] { wwwbtnClick(); });
    QObject::connect(c_.supportbtn, &QPushButton::clicked, this, [this] { supportbtnClick(); });
    QObject::connect(c_.SoftwareChk, &QCheckBox::clicked, this, [this] { SoftwareChkClick(); });
    c_.Lizenzbox->SetOnClick([this] { SoftwareChkClick(); });
    c_.pfadProgramm->SetOnButtonClick([this] { packageBtnClick(); });
    QObject::connect(c_.LabelSQL, &QLabel::linkActivated, this, [this] { LabelSQLClick(); });
}

QWidget* TFrame_Inst::ActivePage() const {
    return c_.PageControl1->currentWidget();
}

void TFrame_Inst::ShowPage(QWidget* page) {
    if (page) c_.PageControl1->setCurrentWidget(page);
}

void TFrame_Inst::SetWeiterCaption(const std::string& caption) {
    c_.weiterbtn->setText(QString::fromStdString(WithMnemonic(TranslateText(caption))));
}

// On the licence page an ItemIndex of -1 (nothing chosen yet) becomes item 0. On the database
// page, a ticked "already installed" box leads to the server field, else to the password. If the
// chosen control cannot take focus, the fallback is Weiter, then Abbruch.
QWidget* TFrame_Inst::FirstFocus(QWidget* page) const {
    QWidget* first = c_.weiterbtn;
    if (page == c_.sheetLizenz)
        first = c_.Lizenzbox->Item(std::max(0, c_.Lizenzbox->ItemIndex()));
    else if (page == c_.sheetMySQL)
        first = c_.dbinstalliertChk->isChecked() ? c_.Servertxt : c_.passwort;
    else if (page == c_.sheetSoftware)
        first = c_.SoftwareChk;
    else if (page == c_.sheetExists)
        first = c_.UpdateBtn;
    if (CanTakeFocus(first)) return first;
    if (CanTakeFocus(c_.weiterbtn)) return c_.weiterbtn;
    return c_.abbruchbtn;
}

// A page without a focus widget leaves the keyboard nowhere: each page gives its first one
// when it is entered, and again when the focused control was disabled or hidden.
void TFrame_Inst::FocusPage(QWidget* page) {
    const QWidget* focus = window()->focusWidget();
    const bool usable = CanTakeFocus(focus) && isAncestorOf(focus);
    // The focus moves only on entering another page, or when the focused control is disabled,
    // hidden or outside this frame.
    if (page == focusedPage_ && usable) return;
    focusedPage_ = page;
    // TabFocusReason makes the control show its focus frame as it would after a Tab key.
    if (QWidget* first = FirstFocus(page)) first->setFocus(Qt::TabFocusReason);
}

bool TFrame_Inst::PressDefaultButton() {
    QWidget* focus = window()->focusWidget();
    // Returning false lets keyPressEvent pass the key on to the base class.
    if (IsMultiLine(focus)) return false;
    auto* button = qobject_cast<QAbstractButton*>(focus);
    // Check boxes and radio buttons are QAbstractButtons too, but they do not push: Return on them
    // goes to Weiter.
    const bool pushes = qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus);
    if (button && pushes && button->isEnabled()) {
        button->click();
        return true;
    }
    if (!c_.weiterbtn->isEnabled() || !c_.weiterbtn->isVisible()) return false;
    c_.weiterbtn->click();
    return true;
}

void TFrame_Inst::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ignores the keypad flag, so the keypad's Enter counts the same as Return.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && PressDefaultButton()) {
        event->accept();
        return;
    }
    // Escape is Abbruch, with its question, wherever the focus is.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier &&
        c_.abbruchbtn->isVisible() && c_.abbruchbtn->isEnabled()) {
        event->accept();
        c_.abbruchbtn->click();
        return;
    }
    TMyFrame::keyPressEvent(event);
}

bool TFrame_Inst::WeiterCaptionIs(const std::string& caption) const {
    // Strips the mnemonic sign before comparing, so "A&kzeptieren" matches the translated
    // "Akzeptieren".
    QString shown = c_.weiterbtn->text();
    shown.remove('&');
    return shown.toStdString() == TranslateText(caption);
}

void TFrame_Inst::SetLogo(std::string_view bytes) {
    QImage image;
    // Empty or undecodable bytes change nothing; a readable logo goes to both side images, on the
    // welcome and the existing-product pages.
    if (!bytes.empty() && image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                             static_cast<int>(bytes.size())))
        for (QLabel* side : {c_.imageWillkommen, c_.imageExists}) {
            side->setPixmap(QPixmap::fromImage(image));
            side->setAccessibleName(QString::fromStdString(AppInfo.MakerName + " Logo"));
        }
}

void TFrame_Inst::SetupInstallWizard() {
    // Opened here with 1; ShowExisting and ShowWelcome close it with -1.
    WriteLog("inst.ini", 1);
    dbCheckCount = 0;
    c_.wwwBtn->setText(QString::fromStdString(AppInfo.MakerWebAddress));
    // With the tabs hidden, only the wizard's buttons move between pages.
    c_.PageControl1->tabBar()->hide();

    // The blocking text comes first: when it is not empty, neither the existing-product page nor
    // the welcome page is shown.
    if (const std::string blocked = InstallBlockedText(); !blocked.empty())
        StopWithMessage(blocked, true);
    else if (SetupState.productFound)
        ShowExisting();
    else
        ShowWelcome();
}

void TFrame_Inst::ShowExisting() {
    ShowPage(c_.sheetExists);
    // The text after "|" is the value that takes the place of "%a".
    c_.existlabel2->setText(
        Shown(TranslateText("%a ist bereits installiert.|" + SetupState.longName)));
    c_.titelprog2->setText(QString::fromStdString(SetupState.displayName));
    WriteLog("Installation wurde bereits ausgeführt -> Ein Registryschlüssel existiert");
    WriteLog("inst.ini", -1);
    UpdatePage();
}

void TFrame_Inst::ShowWelcome() {
    ShowPage(c_.sheetWillkommen);
    WriteLog("Installation wurde noch nicht ausgeführt");
    c_.titelprog->setText(QString::fromStdString(SetupState.displayName));
    c_.titelprog2->setText(c_.titelprog->text());
    const std::string welcome =
        "Der %a ist die einheitliche Softwarelösung für Adressen, Kalender, Schriftverkehr, "
        "Faxversand, SMS, PDF für kleine und mittlere Firmen aber auch Privatpersonen.\r\n\r\n"
        "\r\n"
        "\r\n"
        "Die Installation erfolgt in zwei Teilen:"
        "\r\n\r\n"
        "in Teil 1 werden das Programm und die notwendigen Komponenten installiert "
        "und in Teil 2 wird das Programm konfiguriert."
        "\r\n\r\n\r\n\r\n"
        "Dieses ist der 1. Teil.|" +
        SetupState.longName;
    c_.willkommenlabel2->setText(Shown(TranslateText(welcome)));
    LoadLicenceText();
    c_.MemoGPL->setPlainText(Shown(BlockText("DataGPL")));
    c_.memoGPLde->setPlainText(Shown(BlockText("DataGPLde")));
    c_.pfadsql->SetText(AppInfo.ProgramFilesDir + ServerFolderTail(SetupState.shortName));
    c_.SoftwareChk->setChecked(true);
    // No path has been changed yet: nothing is to be measured and both free spaces are unknown
    // (-1). packageBtnClick sets measureProgramSpace again.
    measureServerSpace = false;
    measureProgramSpace = false;
    serverFreeSpace = -1;
    programFreeSpace = -1;
    c_.pfadProgramm->SetText(AppInfo.ProgramFilesDir + SetupState.shortName + "/");
    dbinstalliertChkClick(this);
    // After the first handler call, the database login counts as unchecked and the check count
    // starts at zero.
    dbCheckFailed = true;
    dbCheckCount = 0;
    // A server found by the setup, or one noticed running, ticks "already installed" and runs its
    // handler again for the new state.
    if (SetupState.serverFound || NoticeRunningServer()) {
        c_.dbinstalliertChk->setChecked(true);
        dbinstalliertChkClick(nullptr);
    }
    ResetDbCheckList();
    WriteLog("inst.ini", -1);
    UpdatePage();
}

// Only with "already installed" ticked is the database view enabled.
void TFrame_Inst::SetLocalServerDefaults() {
    // The local server's login: fixed host, port and the product's account (root stays on
    // the server's computer); the password is the user's.
    c_.viewdb->setEnabled(c_.dbinstalliertChk->isChecked());
    // A changed login has to be checked again.
    dbCheckFailed = true;
    c_.user->SetText(kProductAccount);
    c_.Servertxt->SetText("localhost");
    c_.porttxt->SetNumber(3306);
    // Resets Weiter to "Weiter" whatever caption an earlier step gave it.
    SetWeiterCaption("Weiter");
}

void TFrame_Inst::LoadLicenceText() {
    // The agreement is carried in Windows-1252.
    const std::string text = LicenceMemoText(FromCp1252(BlockText("LizenzDaten")));
    c_.memoLizenz->setPlainText(Shown(text));
}

void TFrame_Inst::weiterbtnClick() {
    // Also guards the direct calls, such as Return through PressDefaultButton, while Weiter is
    // disabled.
    if (!c_.weiterbtn->isEnabled()) return;
    // A failed entry check keeps the welcome page; the checks may also have ended the setup.
    if (ActivePage() == c_.sheetWillkommen && entryChecks_ && !entryChecks_()) return;
    // Checked after the entry checks, which can start the end.
    if (Terminating) return;
    // With the caption "Ende", Weiter ends the setup instead of changing page.
    if (WeiterCaptionIs("Ende")) {
        OrderlyEnd();
        return;
    }
    // ShowPage ignores a null page, so without a next page the current one stays and is only
    // refreshed.
    ShowPage(nextPage_);
    UpdatePage();
}

void TFrame_Inst::backbtnClick() {
    ShowPage(previousPage_);
    UpdatePage();
}

void TFrame_Inst::abbruchbtnClick() {
    // Closing the top-level window hands the decision to its close handling.
    if (QWidget* main = window()) main->close();
}

void TFrame_Inst::wwwbtnClick() {
    StarteHTML(AppInfo.MakerWebAddress);
}

void TFrame_Inst::supportbtnClick() {
    ShowRemoteSupport();
}

void TFrame_Inst::LabelSQLClick() {
    StarteHTML(kMySqlWebAddress);
}

void TFrame_Inst::SoftwareChkClick() {
    UpdatePage();
}

// A folder that does not exist opens the dialog at the program files folder instead.
void TFrame_Inst::packageBtnClick() {
    std::string folder = c_.pfadProgramm->Text();
    if (!FolderExists(folder)) folder = AppInfo.ProgramFilesDir;
    // When the dialog is cancelled, the field keeps its text, but the suggestion below is still
    // applied to it.
    if (ChooseDirectory(folder, "")) c_.pfadProgramm->SetText(folder);
    c_.pfadProgramm->SetText(
        SuggestInstallDirectory(SetupState.shortName + "/", c_.pfadProgramm->Text()));
    WriteLog("Software-Installationspfad neu gesetzt: " + c_.pfadProgramm->Text());
    // The new path has to be measured for free space again.
    measureProgramSpace = true;
    UpdatePage();
}

InstallChoices TFrame_Inst::Choices() const {
    InstallChoices choices;
    choices.installProgram = c_.SoftwareChk->isChecked();
    choices.programDir = c_.pfadProgramm->Text();
    // The server is to be installed only when "already installed" is not ticked.
    choices.installServer = !c_.dbinstalliertChk->isChecked();
    choices.serverDir = c_.pfadsql->Text();
    choices.login.host = c_.Servertxt->Text();
    // The port field's number is cast to int as it is.
    choices.login.port = static_cast<int>(c_.porttxt->val());
    choices.login.user = c_.user->Text();
    choices.login.password = c_.passwort->Text();
    // Reads the tick of the option at the given index in the options list.
    const auto checked = [this](int index) {
        return c_.viewOptionen->topLevelItem(index)->checkState(0) == Qt::Checked;
    };
    // The order here is the order of InstallChoices' options: start menu, desktop, autostart, all
    // users.
    choices.options = {checked(kOptionStartMenu), checked(kOptionDesktop),
                       checked(kOptionAutostart), checked(kOptionAllUsers)};
    return choices;
}

}  // namespace tavo
