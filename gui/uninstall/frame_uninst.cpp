/*
 * Uninstall wizard frame whose widgets come from BuildFrameUninstForm, with its step list shown in
 * a TStepListView and made the active step list. SetupUninstallWizard fills the welcome page from
 * SetupState, or ends the program when neither the product nor the server is found. Weiter moves
 * one page forward, runs the removal on reaching the uninstall page, and ends the program on the
 * end page. UpdatePage keeps the choice boxes and Weiter consistent after each change, and the run
 * log can afterwards be saved through TMySaveDialog.
 */
#include "gui/uninstall/frame_uninst.h"

#include <QKeyEvent>
#include <QPushButton>

#include <QApplication>
#include <QPixmap>
#include <QStyle>

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/orderly_end.h"
#include "foundation/process_messages.h"
#include "foundation/shell_start.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "foundation/url_encode.h"
#include "gui/ui/save_dialog.h"
#include "gui/views/step_list_view.h"
#include "gui/views/support_vnc.h"
#include "payload/binary_data.h"
#include "payload/payload_frames.h"
#include "removal/uninstall_run.h"
#include "setup/run_log_copy.h"
#include "setup/setup_state.h"
#include "setup/status_line.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

constexpr char kCrLf[] = "\r\n";
constexpr int kLabelLeft = 30;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The wizard's texts break lines with CR LF; a label shows one break for it.
QString LabelText(std::string text) {
    ReplaceAll(text, kCrLf, "\n");
    return Q(text);
}

// The version as the feedback page takes it: "11.2 Build 345" gives "11.2345".
std::string FeedbackVersion(std::string version) {
    std::string out;
    // Walks the text once: "build" in any case is skipped whole, "(" becomes "." and ")" and
    // blanks are dropped, so "11.2 (Build 345)" gives "11.2.345".
    for (size_t i = 0; i < version.size();) {
        if (StartsWithCI(std::string_view(version).substr(i), "build")) {
            i += 5;
            continue;
        }
        const char ch = version[i++];
        if (ch == '(')
            out += '.';
        else if (ch != ')' && ch != ' ')
            out += ch;
    }
    return out;
}

}  // namespace

TFrame_Uninst::TFrame_Uninst(QWidget* parent)
    : QFrame(parent),
      viewLog_(new TStepListView(this)),
      c_(BuildFrameUninstForm(*this, *viewLog_)) {
    viewLog_->Bind(steps_);
    // Steps added during the run go to this frame's list; the destructor withdraws it only if it
    // is still the active one, so a list made active later stays.
    SetActiveStepList(&steps_);
    ConnectHandlers();
}

TFrame_Uninst::~TFrame_Uninst() {
    if (&ActiveStepList() == &steps_) SetActiveStepList(nullptr);
}

void TFrame_Uninst::ConnectHandlers() {
    connect(c_.weiterbtn, &QPushButton::clicked, this, [this] { weiterbtnClick(); });
    connect(c_.abbruchbtn, &QPushButton::clicked, this, [this] { abbruchbtnClick(); });
    connect(c_.wwwbtn, &QPushButton::clicked, this, [this] { wwwbtnClick(); });
    connect(c_.supportbtn, &QPushButton::clicked, this, [this] { supportbtnClick(); });
    connect(c_.kommentarbtn, &QPushButton::clicked, this, [this] { kommentarbtnClick(); });
    connect(c_.logspeichernbtn, &QPushButton::clicked, this, [this] { logspeichernbtnClick(); });
    // All three check boxes lead to the same refresh of the welcome page.
    for (QCheckBox* box : {c_.softwarechk, c_.MySQLChk, c_.datenchk})
        connect(box, &QCheckBox::clicked, this, [this] { softwarechkClick(); });
}

std::string TFrame_Uninst::FeedbackAddress(const std::string& shortName,
                                           const std::string& versionText) {
    return "http://" + AppInfo.MakerWebAddress +
           "/php/uninstall.php?programm=" + LowerCase(shortName) +
           "&version=" + UrlEncodeValue(FeedbackVersion(versionText));
}

void TFrame_Uninst::LoadLogo() {
    TBinaryData logo;
    // A missing block, or data Qt cannot read as a picture, leaves the image empty and the wizard
    // goes on without a logo.
    if (!LoadSmallBlock("logo_quer", logo)) return;
    const auto& bytes = logo.GetStream().Bytes();
    QPixmap picture;
    if (!picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) return;
    c_.Image1->setPixmap(picture);
    c_.Image1->setAccessibleName(QString::fromStdString(AppInfo.MakerName + " Logo"));
}

void TFrame_Uninst::SetupUninstallWizard() {
    WriteLog("uninst.ini", 1);
    LoadLogo();
    for (QLabel* label :
         {c_.MyLabel1, c_.progtitel, c_.willkommenlabel1, c_.willkommenlabel2, c_.willkommenlabel3})
        label->setIndent(kLabelLeft);
    QPalette palette = c_.Panel2->palette();
    palette.setColor(QPalette::Window, c_.PageControl->palette().color(QPalette::Window));
    c_.Panel2->setPalette(palette);
    c_.wwwbtn->setText(Q(AppInfo.MakerWebAddress));

    const bool product = SetupState.productFound;
    const bool server = SetupState.serverFound;
    c_.softwarechk->setEnabled(product);
    c_.softwarechk->setChecked(product);
    c_.MySQLChk->setEnabled(server);
    c_.MySQLChk->setChecked(server);
    // With nothing to remove, the wizard shows a message and ends the program; UpdatePage and the
    // closing log line still run.
    if (!product && !server) {
        StopWithMessage(
            "Das Programm %a und die Datenbank sind nicht installiert|" + SetupState.displayName,
            false);
        OrderlyEnd();
    } else {
        c_.PageControl->setCurrentWidget(c_.sheetWillkommen);
        FillTexts();
        StarteHTML(FeedbackAddress(SetupState.shortName, AppInfo.ProgramVersionText));
    }
    UpdatePage();
    WriteLog("uninst.ini", -1);
}

void TFrame_Uninst::FillTexts() {
    // The display name without its version.
    const std::string name = SetupState.longName;
    c_.progtitel->setText(Q(name));
    c_.willkommenlabel2->setText(
        Q("Dies ist der Assistent, welcher Sie durch die Deinstallation von " + name +
          " leiten wird."));
    c_.willkommenlabel3->setText(
        LabelText(std::string("Wir empfehlen Ihnen vorher alle anderen Programme vor Beginn der "
                              "Deinstallation zu schließen.") +
                  kCrLf + kCrLf + kCrLf + kCrLf + "Was soll deinstalliert werden?"));
    c_.titel->setText(LabelText("Willkommen zur Deinstallation von" + std::string(kCrLf) + name));
    c_.Labelende->setText(LabelText("Der " + name + " wurde deinstalliert." + kCrLf));
    c_.Labelende2->setText(LabelText(
        std::string("Wir empfehlen Ihnen die erweiterte Produktreihe WEXA, die auf dem ") + name +
        " aufbaut." + kCrLf + kCrLf + "Dieser bietet zusätzlich:" + kCrLf +
        "- Projekte (Angebote, Rechnungen, Bestellungen, Auswertungen)" + kCrLf +
        "- Service  (Einsatzplanung der Mitarbeiter, wiederkehrende Aufgaben)" + kCrLf +
        "- Buchhaltung (Zahlungsverkehr, Mahnwesen, Mitarbeiterauswertung)" + kCrLf + kCrLf +
        "Weitere Informationen hierzu finden Sie auf unsere Homepage." + kCrLf +
        "Für Beratung und Fragen stehen wir Ihnen selbstverständlich gerne zur Verfügung." +
        kCrLf));
    c_.Labelende3->setText(
        Q("Wir würden uns sehr freuen, wenn Sie uns Ihre wertvolle Meinung zu unserem Programm "
          "mitteilen."));
}

void TFrame_Uninst::UpdatePage() {
    WriteLog("Aktiver Sheet: " + PageCaption(c_.PageControl->currentWidget()).toStdString());
    // Only the welcome page has choices. The data box follows the server box and is cleared when
    // that box is off, and Weiter needs at least one of program or server; otherwise its caption
    // asks for a choice.
    if (c_.PageControl->currentWidget() == c_.sheetWillkommen) {
        const bool server = c_.MySQLChk->isChecked();
        c_.datenchk->setEnabled(server);
        if (!server) c_.datenchk->setChecked(false);
        const bool any = server || c_.softwarechk->isChecked();
        c_.weiterbtn->setEnabled(any);
        c_.weiterbtn->setText(any ? "&Weiter" : "&wählen");
    }
    SetStatusText("", false);
}

void TFrame_Uninst::weiterbtnClick() {
    if (!c_.weiterbtn->isEnabled()) return;
    QWidget* page = c_.PageControl->currentWidget();
    if (page == c_.sheetEnde) {
        OrderlyEnd();
        return;
    }
    const int next = c_.PageControl->indexOf(page) + 1;
    c_.PageControl->setCurrentIndex(next);
    if (c_.PageControl->currentWidget() == c_.sheetUninstall) {
        // Buttons and log saving are off during the run; ProcessMessages lets the disabled state
        // and the cleared list show before RunUninstall starts.
        c_.panelbuttons->setEnabled(false);
        c_.logspeichernbtn->setEnabled(false);
        steps_.Clear();
        ProcessMessages();
        // A failed run appends an error line framed by separators. Either way the buttons come
        // back and cancel is no longer offered.
        if (!RunUninstall()) {
            AddStep("---", kStepNone);
            AddStep("Deinstallation nicht erfolgreich", kStepError);
            AddStep("---", kStepNone);
        }
        c_.panelbuttons->setEnabled(true);
        c_.weiterbtn->setEnabled(true);
        c_.abbruchbtn->hide();
    } else if (c_.PageControl->currentWidget() == c_.sheetEnde) {
        c_.weiterbtn->setText("&Ende");
        c_.weiterbtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    }
    UpdatePage();
}

bool TFrame_Uninst::RunUninstall() {
    UninstallChoices choices;
    // The choices are read from the boxes as they stand; UpdatePage has already cleared the data
    // box if the server box is off.
    choices.removeProgram = c_.softwarechk->isChecked();
    choices.removeServer = c_.MySQLChk->isChecked();
    choices.removeData = c_.datenchk->isChecked();
    if (!tavo::RunUninstall(choices)) return false;
    // Log saving is enabled only after a successful run, so after a failure it stays off.
    c_.logspeichernbtn->setEnabled(true);
    return true;
}

void TFrame_Uninst::keyPressEvent(QKeyEvent* event) {
    // The keypad flag is masked out, so the keypad's Enter counts as a plain Return.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Return presses the focused button, else Weiter (from a check box, say).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && modifiers == Qt::NoModifier) {
        auto* focused = qobject_cast<QPushButton*>(window()->focusWidget());
        // A focused but disabled button, or focus outside a push button, hands Return to Weiter.
        // If that button cannot be pressed, the key falls through to the base class.
        QPushButton* button = focused && focused->isEnabled() ? focused : c_.weiterbtn;
        if (button->isEnabled() && button->isVisible()) {
            event->accept();
            button->click();
            return;
        }
    }
    // Escape acts as cancel only while the cancel button is offered; after the run it is passed
    // on.
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier &&
        c_.abbruchbtn->isVisible() && c_.abbruchbtn->isEnabled()) {
        event->accept();
        c_.abbruchbtn->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TFrame_Uninst::abbruchbtnClick() {
    window()->close();
}

void TFrame_Uninst::wwwbtnClick() {
    StarteHTML(AppInfo.MakerWebAddress);
}

void TFrame_Uninst::supportbtnClick() {
    ShowRemoteSupport();
}

void TFrame_Uninst::kommentarbtnClick() {
    AskFeedbackMail();
}

void TFrame_Uninst::softwarechkClick() {
    UpdatePage();
}

void TFrame_Uninst::logspeichernbtnClick() {
    TMySaveDialog dialog(this);
    dialog.Filter = "Text-Datei (*.txt)|*.txt";
    dialog.Opts.overwritePrompt = true;
    dialog.Opts.pathMustExist = true;
    // The preset name is the short name plus ".txt" in the personal folder, which replaces the
    // last folder the dialog's constructor chose.
    dialog.FileName = SetupState.shortName + ".txt";
    dialog.InitialDir = AppInfo.PersonalDir;
    if (!dialog.Execute()) return;
    // On failure the user gets a notice naming the chosen file, and the dialog is not shown again.
    if (!SaveRunLogCopy(dialog.FileName))
        ShowNotice("Konnte die Datei %a nicht speichern.|" + MessageValue(dialog.FileName),
                   bi_none);
}

}  // namespace tavo
