// The database page: its refresh, its handlers and the connection check.
#include <memory>
#include <optional>

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTreeWidgetItem>

#include "db/sql_database.h"
#include "foundation/app_info.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/shell_start.h"
#include "foundation/translate.h"
#include "foundation/wait.h"
#include "gui/ui/check_controls.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/views/step_list_view.h"
#include "gui/wizard/frame_inst.h"
#include "install/checks/database_page.h"
#include "install/checks/free_space.h"
#include "install/checks/suggest_directory.h"
#include "install/server/server_port.h"
#include "setup/client_library_file.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyExecute = 43;
// A server that accepts and stays silent ends the check after this many seconds per wait.
constexpr std::int32_t kCheckTimeoutSeconds = 5;

// Hands the password field's keys to the frame as the Windows key codes it knows.
class PasswortKeys : public QObject {
  public:
    PasswortKeys(QObject* field, TFrame_Inst& frame) : QObject(field), frame_(frame) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // A key that ran the check is used up: it does not press Weiter as well.
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return frame_.passwortKeyDown(kKeyEnter);
            if (key == Qt::Key_Execute) return frame_.passwortKeyDown(kKeyExecute);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    TFrame_Inst& frame_;
};

// Keeps the page and the button bar disabled while a check waits for the server; the
// keyboard focus goes back where it was.
class DisabledWhileChecking {
  public:
    DisabledWhileChecking(QWidget* pages, QWidget* buttons)
        : pages_(pages), buttons_(buttons), focus_(pages->window()->focusWidget()) {
        pages_->setEnabled(false);
    }
    ~DisabledWhileChecking() {
        pages_->setEnabled(true);
        buttons_->setEnabled(true);
        if (focus_ && focus_->isEnabled() && focus_->isVisible()) focus_->setFocus();
    }
    DisabledWhileChecking(const DisabledWhileChecking&) = delete;
    DisabledWhileChecking& operator=(const DisabledWhileChecking&) = delete;

  private:
    QWidget* pages_;
    QWidget* buttons_;
    QPointer<QWidget> focus_;
};

void AddCheckLine(QTreeWidget* list, const std::string& text, const QIcon& icon) {
    auto* line = new QTreeWidgetItem(list);  // owned by the list
    line->setText(0, QString::fromStdString(text));
    line->setIcon(0, icon);
}

// The result of a check wears the step list's mark of its state.
QIcon StateIcon(std::int16_t state) {
    return TStepListView::MarkIcon(state);
}

}  // namespace

void TFrame_Inst::ConnectDatabaseHandlers() {
    QObject::connect(c_.dbinstalliertChk, &QCheckBox::clicked, this,
                     [this] { dbinstalliertChkClick(c_.dbinstalliertChk); });
    QObject::connect(c_.dbpruefenBtn, &QPushButton::clicked, this, [this] { dbpruefenBtnClick(); });
    c_.pfadsql->SetOnButtonClick([this] { sqlbtnClick(); });
    for (TEdit2* field : {c_.user, c_.passwort, c_.Servertxt, c_.porttxt})
        QObject::connect(field, &QLineEdit::textChanged, this, [this] { sqldatenChange(); });
    c_.passwort->installEventFilter(new PasswortKeys(c_.passwort, *this));  // owned by the field
}

void TFrame_Inst::RefreshMySQL(PageState& s) {
    previousPage_ = c_.sheetLizenz;
    SetWeiterCaption("Weiter");
    c_.weiterbtn->setEnabled(false);
    c_.weiterbtn->repaint();
    c_.labelbenoetigt->setText(
        QString::fromStdString(TranslateText("Freier Speicher benötigt: %a MByte|200")));
    const bool existing = c_.dbinstalliertChk->isChecked();
    for (QWidget* local :
         {static_cast<QWidget*>(c_.pfadsql), static_cast<QWidget*>(c_.speicherfreilabel),
          static_cast<QWidget*>(c_.labelbenoetigt)})
        local->setVisible(!existing);
    c_.dbpruefenBtn->setVisible(existing && dbCheckFailed);
    for (TEdit2* field : {c_.Servertxt, c_.porttxt, c_.user}) field->SetReadOnly(!existing);
    if (existing) {
        c_.passwort->SetFehlerMinLength(0);
        c_.passwort->setAccessibleDescription({});  // the account of the field above
    } else {
        c_.passwort->SetFehlerMinLength(8);
        const std::string purpose =
            "Bitte denken Sie sich ein Passwort mit mindestens 8 Zeichen aus";
        c_.passwort->SetFehlertext(purpose);
        // What the password is for, read out with the field.
        c_.passwort->setAccessibleDescription(QString::fromStdString(TranslateText(purpose)));
    }
    if (measureServerSpace && !existing) {
        measureServerSpace = false;
        serverFreeSpace = diskFree_(c_.pfadsql->Text());
        c_.speicherfreilabel->setText(QString::fromStdString(FreeSpaceText(serverFreeSpace)));
    }
    c_.dbpruefenBtn->SetFehler(existing && dbCheckFailed);

    if (CheckControls(c_.sheetMySQL, s.error, true)) {
        const std::string password = c_.passwort->Text();
        if (HasForbiddenPasswordCharacters(password))
            s.error = "Sonderzeichen im Passwort sind nicht erlaubt";
        else if (c_.dbpruefenBtn->Fehler())
            s.error = "Datenbankverbindung erst überprüfen";
        else if (UsesUpperCase(password))
            s.hint = "Im Passwort wird Groß- und Kleinschreibung verwendet";
    }
    // A second server on a taken port could not start: local mode waits until it is free.
    if (!existing && LocalServerPortTaken())
        s.error = LocalPortTakenText(LocalServerPort(kDefaultServerPort));
    // Too little space for the server is only a hint; it does not block Weiter.
    if (!c_.pfadsql->isHidden() && s.hint.empty() &&
        !EnoughFreeSpace(serverFreeSpace, kServerSpaceRequired))
        s.hint = "Es sollten mindestens %a MB Speicherplatz frei sein|200";

    c_.weiterbtn->setEnabled(IsOk(s.error));
    c_.weiterbtn->repaint();
    if (c_.weiterbtn->isEnabled()) nextPage_ = existing ? c_.sheetSoftware : c_.sheetLizenzSQL;
    measureProgramSpace = true;
}

void TFrame_Inst::sqlbtnClick() {
    std::string folder = c_.pfadsql->Text();
    if (!FolderExists(folder)) folder = AppInfo.ProgramFilesDir;
    // A cancelled chooser leaves the folder as it was, without a suggestion for it.
    if (!ChooseDirectory(folder, "")) return;
    c_.pfadsql->SetText(SuggestServerDirectory(SetupState.shortName, folder));
    measureServerSpace = true;
    WriteLog("MySQL-Installationspfad neu gesetzt: " + c_.pfadsql->Text());
    UpdatePage();
}

void TFrame_Inst::sqldatenChange() {
    if (c_.dbinstalliertChk->isChecked()) {
        dbCheckFailed = true;
        dbCheckCount = 0;
        ResetDbCheckList();
    }
    if (ActivePage() == c_.sheetMySQL) UpdatePage();
}

void TFrame_Inst::ResetDbCheckList() {
    c_.viewdb->clear();
    AddCheckLine(c_.viewdb, TranslateText("Server ") + c_.Servertxt->Text(),
                 PictureIcon(bi_Server));
}

void TFrame_Inst::dbinstalliertChkClick(const QObject* sender) {
    const bool checked = c_.dbinstalliertChk->isChecked();
    c_.viewdb->setEnabled(checked);
    dbCheckFailed = true;
    if (!checked) {
        SetLocalServerDefaults();
    } else if (sender == c_.dbinstalliertChk) {
        const int answer = AskUser(
            "Verwenden Sie mindestens MySQL-Version %a und keine Beta-Versionen.\r\n\r\n"
            "Bei Linux/Unix/MacOS-Servern beachten Sie bitte die besonderen Hinweise vor der "
            "Installation.|5.0.x",
            3, "Hinweis anzeigen|Ok");
        if (answer == 0 &&
            AskUser("Setzen Sie die MySQL-Systemvariable lower_case_table_names auf den Wert 1. "
                    "Alternativ können Sie in der MySQL-Konfigurationsdatei my.ini in der "
                    "Sektion [mysqld] die Zeile lower_case_table_names=1 einfügen (und den "
                    "MySQL-Server neu starten)",
                    2, "Informationen im Internet|Weiter") == 0)
            StarteHTML("http://dev.mysql.com/doc/refman/5.1/de/name-case-sensitivity.html");
    }
    if (ActivePage() == c_.sheetMySQL) UpdatePage();
    ResetDbCheckList();
}

bool TFrame_Inst::passwortKeyDown(int key) {
    if (!c_.dbinstalliertChk->isChecked() || (key != kKeyEnter && key != kKeyExecute)) return false;
    dbpruefenBtnClick();
    return true;
}

void TFrame_Inst::dbpruefenBtnClick() {
    if (!EnsureClientLibrary()) return;  // the program is ending already
    dbCheckFailed = true;
    ++dbCheckCount;
    const std::string attempt = "%a. Versuch|" + std::to_string(dbCheckCount);
    std::unique_ptr<tSQL_database> session;
    try {
        ResetDbCheckList();
        AddCheckLine(c_.viewdb, TranslateText(attempt), QIcon());
        WriteLog("Datenbank prüfen: " + c_.Servertxt->Text() + ":" + c_.porttxt->Text() + " " +
                     TranslateText(attempt),
                 1);
        session = database_create(0);
        if (session) {
            session->Host = c_.Servertxt->Text();
            session->Port = static_cast<std::int32_t>(c_.porttxt->val());
            session->User = c_.user->Text();
            session->Password = c_.passwort->Text();
            session->UseTls = true;  // where the server offers it; this setup's requires it
            session->ConnectTimeout = kCheckTimeoutSeconds;
            session->ReadTimeout = kCheckTimeoutSeconds;
            session->WriteTimeout = kCheckTimeoutSeconds;
            const DisabledWhileChecking disabled(c_.PageControl1, c_.panelbuttons);
            WaitMs(100);
            if (session->Connect()) dbCheckFailed = false;
        }
        if (dbCheckFailed)
            AddCheckLine(c_.viewdb, TranslateText("Nicht erfolgreich"), StateIcon(kStepError));
        else
            AddCheckLine(c_.viewdb, TranslateText("Erfolgreich"), StateIcon(kStepOk));
    } catch (...) {
        // The page stays usable; the check simply has not succeeded.
    }
    session.reset();
    WriteLog("Datenbank prüfen", -1);
    UpdatePage();
}

}  // namespace tavo
