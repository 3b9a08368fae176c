// The installation page: the run of the installation and the start of its second part, the
// update of an older installation, and saving the run's log or only the main program. The
// routines do the work; the frame collects the choices and shows the outcome.
#include <cmath>

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/orderly_end.h"
#include "foundation/process_messages.h"
#include "foundation/shell_start.h"
#include "foundation/translate.h"
#include "gui/ui/save_dialog.h"
#include "gui/wizard/frame_inst.h"
#include "install/checks/install_checks.h"
#include "install/program/program_install.h"
#include "install/program/second_part.h"
#include "install/run/install_run.h"
#include "install/run/update_run.h"
#include "payload/payload_frames.h"
#include "platform/names.h"
#include "setup/installed_product.h"
#include "setup/run_log_copy.h"
#include "setup/setup_state.h"
#include "setup/startup_checks.h"
#include "setup/status_line.h"
#include "setup/stop_with_message.h"
#include "unattended/unattended_run.h"

namespace tavo {
namespace {

// Marks the wizard as working on the machine for as long as it lives.
class RunningScope {
  public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

  private:
    bool& running_;
};

// The newest error line of the list, as shown; empty when there is none.
std::string LastErrorCaption(const TStepList& steps) {
    const auto& lines = steps.Lines();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->state == kStepError) return line->caption;
    return {};
}

// The wizard's one save dialog as it is designed; each use sets what differs.
void DesignSaveDialog(TMySaveDialog& dialog) {
    dialog.DefaultExt = "txt";
    dialog.Filter = TranslateText("Textdatei") + " (*.txt)|*.txt";
    dialog.Title = "Install-Logbuch speichern";
    dialog.Opts.overwritePrompt = true;
    dialog.Opts.pathMustExist = true;
    dialog.Opts.resizable = true;
}

}  // namespace

void TFrame_Inst::ConnectInstallHandlers() {
    QObject::connect(c_.logspeichern, &QPushButton::clicked, this, [this] { logspeichernClick(); });
    QObject::connect(c_.UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
    for (Tmybtn* save : {c_.saveExebtn, c_.exesavebtn})
        QObject::connect(save, &QPushButton::clicked, this, [this] { saveExebtnClick(); });
    progress_.SetOnChange([this](double fraction) { ShowProgress(fraction); });
}

void TFrame_Inst::ShowProgress(double fraction) {
    c_.Laufbalken->setValue(static_cast<int>(std::lround(fraction * c_.Laufbalken->maximum())));
    // The unpacking returns to the message loop only between files.
    c_.Laufbalken->repaint();
}

bool TFrame_Inst::ProductClosedFor(const std::string& question) {
    while (IsProductRunning()) {
        WriteLog("programmLaeuft");
        if (AskUser(question + MessageValue(SetupState.longName), kKindConfirmation,
                    "wiederholen|A", bi_none) == 1)
            return false;
    }
    return true;
}

// The sheetInstall branch of the page refresh.
void TFrame_Inst::StartInstallation(PageState& s) {
    if (WeiterCaptionIs("Teil 2")) {
        StartSecondPart(c_.pfadProgramm->Text());
        OrderlyEnd();
        return;
    }
    // A run happens once; a refresh while it runs or afterwards starts nothing.
    if (installStarted_) {
        nextPage_ = c_.sheetInstall;
        return;
    }
    // "A" gives up the installation for now: back to the software page and its buttons.
    if (!ProductClosedFor("Beenden Sie das Programm %a, um die Installation fortzusetzen.|")) {
        s.redirect = c_.sheetSoftware;
        return;
    }
    // From the first line on a close request no longer asks; the run must finish first.
    const RunningScope running(running_);
    steps_.Clear();
    AddStep("Beginn der Installation", kStepNone);
    c_.backbtn->setEnabled(true);
    previousPage_ = c_.sheetSoftware;
    c_.logspeichern->setEnabled(false);
    ProcessMessages();

    const InstallChoices choices = Choices();
    if (const std::string nothing = NothingToInstallText(choices); !nothing.empty()) {
        ShowNotice(nothing, bi_none);
        s.redirect = c_.sheetSoftware;
        return;
    }
    if (choices.installServer && !FolderUsable(choices.serverDir)) {
        s.redirect = c_.sheetMySQL;
        return;
    }
    if (choices.installProgram && !FolderUsable(choices.programDir)) {
        s.redirect = c_.sheetSoftware;
        return;
    }

    installStarted_ = true;
    nextPage_ = c_.sheetInstall;
    previousPage_ = nullptr;
    c_.panelbuttons->setEnabled(false);
    c_.weiterbtn->setEnabled(false);
    c_.backbtn->setEnabled(false);
    c_.Laufbalken->setValue(0);
    c_.Laufbalken->setVisible(choices.installServer);
    SaveAnswersIfAsked(Choices());  // "/saveanswers:FILE" records them for unattended runs
    const bool ok = RunInstallation(Choices(), &progress_);
    FinishInstallation(ok, s);
}

void TFrame_Inst::FinishInstallation(bool ok, PageState& s) {
    const bool program = c_.SoftwareChk->isChecked();
    if (!ok) {
        AddStep("---", kStepNone);
        s.error = "Installation fehlgeschlagen";
        AddStep("Installation fehlgeschlagen", kStepError);
        ExitStatus = kExitFatal;  // however the wizard is left now
    }
    if (ok && program) {
        SetWeiterCaption("Teil 2");
    } else {
        SetWeiterCaption("Ende");
        c_.weiterbtn->SetBild(bi_close);
    }
    c_.panelbuttons->setEnabled(true);
    c_.abbruchbtn->setEnabled(false);
    c_.weiterbtn->setEnabled(true);
    c_.logspeichern->setEnabled(true);
}

void TFrame_Inst::logspeichernClick() {
    TMySaveDialog dialog(this);
    DesignSaveDialog(dialog);
    dialog.FileName = SetupState.shortName + ".txt";
    dialog.InitialDir = AppInfo.PersonalDir;
    if (!dialog.Execute()) return;
    if (!SaveRunLogCopy(dialog.FileName))
        StopWithMessage("Konnte Datei %a nicht speichern.|" + MessageValue(dialog.FileName), false);
}

void TFrame_Inst::UpdateBtnClick() {
    if (!ProductClosedFor("Beenden Sie das Programm %a um das Update fortzusetzen.|")) return;
    const std::string& folder = SetupState.softwarePath;
    UpdateFiles files = UpdateFilesIn(folder);
    steps_.Clear();
    c_.Laufbalken->hide();
    // Refused: the step list shows why and the status line warns; Zurück leads back to
    // "Update starten" for another try.
    updateRefused_ = !BackupInstalledProgram(files);
    // A setup the installation does not accept as its updater has ended the program.
    if (updateRefused_ && Terminating) return;
    if (updateRefused_) {
        ShowPage(c_.sheetInstall);
        UpdatePage();
        return;
    }

    installStarted_ = true;
    c_.weiterbtn->setEnabled(false);
    c_.panelbuttons->setEnabled(false);
    ShowPage(c_.sheetInstall);
    FocusPage(c_.sheetInstall);
    bool done = false;
    {
        const RunningScope running(running_);
        ProcessMessages();
        done = WriteUpdatedProgram(folder, files);
    }
    c_.panelbuttons->setEnabled(true);
    if (!done) {
        // "Abbruch.": only Abbruch is left, and the run ends as failed.
        ExitStatus = kExitFatal;
        SetStatusText(LastErrorCaption(steps_), true);
        FocusPage(c_.sheetInstall);
        return;
    }
    c_.backbtn->setEnabled(false);
    SetWeiterCaption("Ende");
    c_.weiterbtn->SetBild(bi_close);
    c_.weiterbtn->setEnabled(true);
    c_.abbruchbtn->setEnabled(false);
    FocusPage(c_.sheetInstall);
}

// The page after a refused update: its lines, the reason in the status line, the way back.
void TFrame_Inst::RefreshUpdate(PageState& s) {
    previousPage_ = c_.sheetExists;
    c_.weiterbtn->setEnabled(false);
    s.error = LastErrorCaption(steps_);
    if (s.error.empty()) s.error = "Kann die vorhandene Datei nicht umbennenen";
}

void TFrame_Inst::saveExebtnClick() {
    // Programs carry no suffix here: the name is kept as typed, the filter shows all programs.
    const std::string suffix(platform::kExecutableSuffix);
    const std::string mask = platform::ExecutableName("*");
    TMySaveDialog dialog(this);
    DesignSaveDialog(dialog);
    dialog.Title = TranslateText("Hauptprogramm speichern");
    dialog.InitialDir = AppInfo.LogDir;
    dialog.Filter = TranslateText("Programmdatei") + " (" + mask + ")|" + mask;
    dialog.DefaultExt = suffix.empty() ? "" : suffix.substr(1);
    dialog.FileName = platform::ExecutableName(SetupState.shortName);
    if (!dialog.Execute()) return;
    if (SaveMainProgram(dialog.FileName))
        ShowNotice("Datei gespeichert. Sie können nun das Setup beenden.", bi_none);
    else
        ShowNotice("Konnte die Datei %a nicht speichern.|" + MessageValue(dialog.FileName),
                   bi_none);
}

}  // namespace tavo
