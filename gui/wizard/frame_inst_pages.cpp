// The page refresh of the installation wizard: one rule per page, in the order of the pages.
#include "foundation/log.h"
#include "foundation/translate.h"
#include "gui/ui/check_controls.h"
#include "gui/wizard/frame_inst.h"
#include "install/checks/free_space.h"
#include "setup/status_line.h"

namespace tavo {

void TFrame_Inst::UpdatePage() {
    QWidget* page = ActivePage();
    const int index = c_.PageControl1->indexOf(page);
    WriteLog("ActivePage: " + c_.PageControl1->tabText(index).toStdString());
    nextPage_ = nullptr;
    previousPage_ = nullptr;
    PageState state;
    for (const auto& [rulePage, refresh] : pageRules_)
        if (rulePage == page) (this->*refresh)(state);
    if (state.redirect) {
        ShowPage(state.redirect);
        UpdatePage();
        return;
    }

    c_.backbtn->setEnabled(previousPage_ != nullptr);
    FocusPage(page);
    if (!IsOk(state.error))
        SetStatusText(state.error, true);
    else
        SetStatusText(state.hint.empty() ? "Ok" : state.hint, false);
    WriteLog("Fehlertext ist: " + state.error);
}

void TFrame_Inst::RefreshWillkommen(PageState& s) {
    SetWeiterCaption("Weiter");
    c_.weiterbtn->setEnabled(true);
    nextPage_ = c_.sheetLizenz;
    s.hint = "Bitte Klicken Sie auf \"Weiter\" vom fortzufahren.";
}

void TFrame_Inst::RefreshLizenz(PageState& s) {
    previousPage_ = c_.sheetWillkommen;
    SetWeiterCaption("Weiter");
    c_.weiterbtn->setEnabled(c_.Lizenzbox->ItemIndex() == 1);
    nextPage_ = c_.sheetMySQL;
    s.hint =
        "Bitte lesen Sie sich den Lizenzvertrag und entscheiden dann, ob Sie diesen aktzeptieren";
    measureServerSpace = true;
}

// The database page's refresh lives with its handlers (frame_inst_database.cpp).

void TFrame_Inst::RefreshLizenzSQL(PageState& s) {
    previousPage_ = c_.sheetMySQL;
    SetWeiterCaption("Akzeptieren");
    c_.weiterbtn->setEnabled(true);
    nextPage_ = c_.sheetSoftware;
    s.hint = "Falls Sie mit den Lizenzbestimmungen einverstanden sind, klicken Sie auf Akzeptieren";
    measureServerSpace = true;
}

void TFrame_Inst::RefreshSoftware(PageState& s) {
    previousPage_ = c_.dbinstalliertChk->isChecked() ? c_.sheetMySQL : c_.sheetLizenzSQL;
    SetWeiterCaption("Setup");
    c_.LabelRequiredSpaceSoftware->setText(
        QString::fromStdString(TranslateText("Freier Speicherplatz benötigt: %a MB|50")));
    const bool program = c_.SoftwareChk->isChecked();
    c_.viewOptionen->setEnabled(program);
    c_.pfadProgramm->setEnabled(program);
    if (measureProgramSpace) {
        measureProgramSpace = false;
        programFreeSpace = diskFree_(c_.pfadProgramm->Text());
    }
    c_.speicherfrei2->setText(QString::fromStdString(FreeSpaceText(programFreeSpace)));
    // The folder's own check (a control character, a backslash) before its free space.
    const bool folderOk = !program || c_.pfadProgramm->Check();
    c_.pfadProgramm->SetFehler(!folderOk ||
                               !EnoughFreeSpace(programFreeSpace, kProgramSpaceRequired));
    if (!folderOk)
        s.error = c_.pfadProgramm->Fehlertext();
    else if (program && c_.pfadProgramm->Fehler())
        s.error = "Freier Speicherplatz ist zu klein";
    c_.weiterbtn->SetFehler(false);
    c_.weiterbtn->setEnabled(IsOk(s.error));
    if (c_.weiterbtn->isEnabled()) nextPage_ = c_.sheetInstall;
}

// Entering the page runs the installation (frame_inst_install.cpp).
void TFrame_Inst::RefreshInstall(PageState& s) {
    if (updateRefused_)
        RefreshUpdate(s);
    else
        StartInstallation(s);
}

void TFrame_Inst::RefreshExists(PageState&) {
    c_.backbtn->setEnabled(false);
    c_.weiterbtn->setEnabled(false);
}

}  // namespace tavo
