#pragma once

#include <QFrame>

#include "gui/forms/frame_uninst_form.h"
#include "setup/step_list.h"

namespace tavo {

class TStepListView;

// The uninstall wizard: the welcome page collects what to remove, the next page runs the
// removal at once and shows its steps, the last page thanks the user. The removal itself is
// RunUninstall (uninstall_run.h); this frame only collects the choices and shows the steps.
class TFrame_Uninst : public QFrame {
  public:
    explicit TFrame_Uninst(QWidget* parent);
    ~TFrame_Uninst() override;

    void SetupUninstallWizard();
    void UpdatePage();
    bool RunUninstall();

    void weiterbtnClick();
    void abbruchbtnClick();
    void wwwbtnClick();
    void supportbtnClick();
    void kommentarbtnClick();
    void softwarechkClick();
    void logspeichernbtnClick();

    const FrameUninstComponents& Components() const { return c_; }
    TStepList& Steps() { return steps_; }

    // The address of the maker's feedback page for the product and version removed.
    static std::string FeedbackAddress(const std::string& shortName,
                                       const std::string& versionText);

  protected:
    // Escape is Abbruch with its question (the button keeps its letter, Alt+A); Return presses
    // the focused button, else Weiter.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ConnectHandlers();
    void LoadLogo();
    void FillTexts();

    TStepList steps_;
    TStepListView* viewLog_;
    FrameUninstComponents c_;
};

}  // namespace tavo
