#pragma once

#include <QWidget>

#include "gui/forms/mainform_form.h"
#include "payload/binary_data.h"

class QPainter;
class QScrollArea;
class QSocketNotifier;

namespace tavo {

class tMyHintControl;
class TFrame_Inst;
class TFrame_Uninst;

// The setup's main window. The wizard frame of the run mode is placed into Panel1.
class TMainform : public QWidget {
  public:
    TMainform();
    ~TMainform() override;

    void FormCreate();
    void FormShow();
    // The close question, unless the program is ending in order; logs the decision.
    void FormCloseQuery(bool& canClose);

    TStatusBar* StatusBar() const { return components_.StatusBar; }
    QFrame* Panel1() const { return components_.Panel1; }
    tMyHintControl* HintControl() const { return hintControl_; }
    // The logo bitmap the wizards show on their side strips.
    TBinaryData& logo_quer() { return logo_quer_; }
    // The installation wizard, once placed (install mode).
    TFrame_Inst* FrameInst() const { return frameInst_; }

    // Brings the window to the front, as a second start of the setup asks.
    void BringToFront();

    // Draws the status panel: white on red while the status line warns, else black.
    void StatusBarDrawPanel(QPainter& painter, const QRect& rect) const;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void PlaceWizardFrame();
    void ListenForSecondStart();
    void FollowStatusLine();
    void FitStatusBar();
    void FitToText();

    MainformComponents components_;
    tMyHintControl* hintControl_;  // owned by the form
    TBinaryData logo_quer_;
    TFrame_Inst* frameInst_ = nullptr;                         // owned by Panel1
    QSize size_{kMainformClientWidth, kMainformClientHeight};  // before the status text grows it
    int barHeight_ = kStatusBarHeight;
    QScrollArea* scrollArea_ = nullptr;  // owned by the form; only on a small screen
    bool shown_ = false;
    bool closeQuestionOpen_ = false;
    TFrame_Uninst* uninstallFrame_ = nullptr;
};

// The main window while it exists. The frames do not reach it: what they need comes as a
// parameter, and they close through window() or OrderlyEnd().
extern TMainform* Mainform;

}  // namespace tavo
