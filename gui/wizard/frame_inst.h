#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/forms/frame_inst_form.h"
#include "gui/ui/my_frame.h"
#include "install/install_choices.h"
#include "payload/archive_progress.h"
#include "setup/step_list.h"

namespace tavo {

class TStepListView;

// The installation wizard: a page control without visible tabs and a fixed button bar.
// UpdatePage recomputes, for the page shown, the buttons, the pages Weiter and Zurück open,
// and the hint or error of the status line; the handlers only switch pages and ask again.
class TFrame_Inst : public TMyFrame {
  public:
    using DiskFreeFunction = std::function<std::int64_t(const std::string& folder)>;

    explicit TFrame_Inst(QWidget* owner);
    ~TFrame_Inst() override;

    const FrameInstComponents& Components() const { return c_; }
    TStepListView* viewLog() const;
    TStepList& Steps() { return steps_; }

    // The logo bitmap of the side strips, as the main window carries it.
    void SetLogo(std::string_view bitmap);
    void SetupInstallWizard();
    void UpdatePage();
    void LoadLicenceText();

    void weiterbtnClick();
    void backbtnClick();
    void abbruchbtnClick();
    void wwwbtnClick();
    void supportbtnClick();
    void SoftwareChkClick();
    void packageBtnClick();
    void LabelSQLClick();

    // The database page: the server folder's browse button, a change of the login fields,
    // the existing-server box (sender: the box for a user's click), a key in the password
    // field (Windows key codes) and the connection check.
    void sqlbtnClick();
    void sqldatenChange();
    void dbinstalliertChkClick(const QObject* sender);
    // True when the key ran the connection check.
    bool passwortKeyDown(int key);
    void dbpruefenBtnClick();
    void ResetDbCheckList();

    // The installation page and the update: the run, "Protokoll speichern", "Update
    // starten" and both buttons that save only the main program.
    void logspeichernClick();
    void UpdateBtnClick();
    void saveExebtnClick();

    // The page shown, and the targets of Weiter and Zurück that the last refresh set.
    QWidget* ActivePage() const;
    void ShowPage(QWidget* page);
    QWidget* nextPage() const { return nextPage_; }
    QWidget* previousPage() const { return previousPage_; }

    // The user's choices as the installation routines take them.
    InstallChoices Choices() const;

    // True while the installation or the update writes to the machine.
    bool RunInProgress() const { return running_; }

    // The entry checks that leaving the welcome page runs; false keeps the page.
    void SetEntryChecks(std::function<bool()> checks) { entryChecks_ = std::move(checks); }

    // Where the free space of a folder comes from (the drive's free bytes by default).
    void SetDiskFree(DiskFreeFunction diskFree) { diskFree_ = std::move(diskFree); }

    bool measureServerSpace = false;
    bool measureProgramSpace = false;
    std::int64_t serverFreeSpace = -1;
    std::int64_t programFreeSpace = -1;
    bool dbCheckFailed = true;
    int dbCheckCount = 0;
    std::vector<std::string> installLog;

  protected:
    // Return presses the focused button or else the default button (Weiter), as a dialog
    // does, unless a multi-line field has the focus.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct PageState {
        std::string error = "Ok";
        std::string hint;
        QWidget* redirect = nullptr;  // the refresh sends the user to this page instead
    };
    using Refresh = void (TFrame_Inst::*)(PageState&);

    void ConnectHandlers();
    void ShowWelcome();
    void ShowExisting();
    void SetLocalServerDefaults();
    void ConnectDatabaseHandlers();
    void SetWeiterCaption(const std::string& caption);
    bool PressDefaultButton();
    QWidget* FirstFocus(QWidget* page) const;
    void FocusPage(QWidget* page);
    bool WeiterCaptionIs(const std::string& caption) const;

    void RefreshWillkommen(PageState& s);
    void RefreshLizenz(PageState& s);
    void RefreshMySQL(PageState& s);
    void RefreshLizenzSQL(PageState& s);
    void RefreshSoftware(PageState& s);
    void RefreshInstall(PageState& s);
    void RefreshExists(PageState& s);

    void ConnectInstallHandlers();
    void StartInstallation(PageState& s);
    bool ProductClosedFor(const std::string& question);
    void FinishInstallation(bool ok, PageState& s);
    void RefreshUpdate(PageState& s);
    void ShowProgress(double fraction);

    FrameInstComponents c_;
    TStepList steps_;
    std::unique_ptr<TStepListView> viewLog_;  // goes before the list it shows
    std::vector<std::pair<QWidget*, Refresh>> pageRules_;
    QWidget* nextPage_ = nullptr;
    QWidget* previousPage_ = nullptr;
    DiskFreeFunction diskFree_;
    std::function<bool()> entryChecks_;
    TLaufbalken progress_;
    bool installStarted_ = false;  // the page holds a run or an update
    bool running_ = false;
    bool updateRefused_ = false;      // the page shows an update that was refused
    QWidget* focusedPage_ = nullptr;  // the page that got its first focus last
};

}  // namespace tavo
