#include "gui/app/mainform.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/orderly_end.h"
#include "gui/ui/accessibility.h"
#include "gui/ui/my_hint_control.h"
#include "gui/ui/status_bar.h"
#include "gui/ui/text_scale.h"
#include "gui/ui/ui_style.h"
#include "gui/ui/warten_form.h"
#include "gui/uninstall/frame_uninst.h"
#include "gui/wizard/frame_inst.h"
#include "payload/payload_frames.h"
#include "setup/setup_state.h"
#include "setup/startup_sequence.h"
#include "setup/status_line.h"

namespace tavo {

TMainform* Mainform = nullptr;

TMainform::TMainform()
    : components_(BuildMainformForm(*this)), hintControl_(new tMyHintControl(this)) {
    Mainform = this;
    InstallAccessibility();
    // An orderly end closes this window without the close question.
    SetOrderlyEndHook([this] { close(); });
    // The hints of every window show in the library's hint window, with black text.
    hintControl_->ShowHintOnHint = false;
    hintControl_->MoreButtonExist = false;
    hintControl_->TextColor = Qt::black;
    InstallWaitWindow(this);
    ListenForSecondStart();
    FollowStatusLine();
}

TMainform::~TMainform() {
    SetOnStatusChanged({});
    if (Mainform == this) {
        Mainform = nullptr;
        SetOrderlyEndHook({});
    }
}

void TMainform::FollowStatusLine() {
    components_.StatusBar->SetOnDrawPanel([this](QPainter& painter, int index, const QRect& rect) {
        if (index == 0) StatusBarDrawPanel(painter, rect);
    });
    SetOnStatusChanged([this] {
        components_.StatusBar->SetPanelText(0, StatusLine().text);
        FitStatusBar();
        components_.StatusBar->repaint();
    });
}

// A status text longer than its panel wraps within the panel: the bar grows by the lines it
// needs, and the window with it, so the wizard's pages keep their size.
void TMainform::FitStatusBar() {
    TStatusBar* bar = components_.StatusBar;
    const QRect panel = bar->PanelRect(0).adjusted(1, 2, -1, -1).adjusted(2, 1, 0, 0);
    const int needed = WrappedPanelTextHeight(
        bar->font(), QString::fromStdString(bar->PanelText(0)), panel.width());
    const int height = std::max(barHeight_, needed + 4);
    if (height == bar->height()) return;
    bar->setFixedHeight(height);
    setFixedSize(size_.width(), size_.height() - barHeight_ + height);
}

void TMainform::StatusBarDrawPanel(QPainter& painter, const QRect& rect) const {
    const bool warning = StatusLine().warning;
    // The warning's colours are fixed together; a hint takes the bar's own text colour.
    if (warning) painter.fillRect(rect, Qt::red);
    painter.setPen(warning ? QColor(Qt::white)
                           : components_.StatusBar->palette().color(QPalette::WindowText));
    painter.setClipRect(rect);
    const QRect textRect = rect.adjusted(2, 1, 0, 0);
    painter.drawText(QRectF(textRect), QString::fromStdString(components_.StatusBar->PanelText(0)),
                     WrappedPanelText());
    painter.setClipping(false);
}

// Larger text grows the window with it; a window larger than the screen shows its pages in a
// scroll area, at their full size.
void TMainform::FitToText() {
    const double scale = TextScale(*this);
    ScaleFixedLayout(*this, scale);
    components_.StatusBar->ScalePanels(scale);
    barHeight_ = components_.StatusBar->minimumHeight();
    const QSize wanted = Scaled(QSize(kMainformClientWidth, kMainformClientHeight), scale);
    size_ = FitToScreen(*this, wanted);
    // A page that scrolls up and down keeps its width beside the scroll bar.
    if (size_.height() < wanted.height())
        size_ = FitToScreen(
            *this,
            {wanted.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent), wanted.height()});
    if (size_ != wanted && !scrollArea_) {
        scrollArea_ = new QScrollArea(this);  // owned by the form
        scrollArea_->setObjectName("Panel1Scroll");
        scrollArea_->setFrameShape(QFrame::NoFrame);
        scrollArea_->setWidgetResizable(true);
        layout()->replaceWidget(components_.Panel1, scrollArea_);
        components_.Panel1->setMinimumSize(
            Scaled(QSize(kMainformClientWidth, kMainformClientHeight - kStatusBarHeight), scale));
        scrollArea_->setWidget(components_.Panel1);
        // The control with the keyboard stays in view, the button bar with it.
        QObject::connect(qApp, &QApplication::focusChanged, scrollArea_,
                         [this](QWidget*, QWidget* now) {
                             if (now && components_.Panel1->isAncestorOf(now))
                                 scrollArea_->ensureWidgetVisible(now);
                         });
    }
    setFixedSize(size_);
}

void TMainform::FormCreate() {
    SetupState.installMode = !HasSwitch("uninstall");
    SetupState.stateOk = 147;
    SetupState.stateOpen = 148;
    SetupState.stateError = 149;
    if (!LoadSmallBlock("logo_quer", logo_quer_)) WriteLog("logo_quer: kein Logo im Setup");
    setWindowTitle(QString::fromStdString(AppInfo.ProgramTitle));
    FitToText();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = UsableArea(*screen);
        QPoint place = area.center() - rect().center();
        place.setX(std::max(place.x(), area.left()));
        place.setY(std::max(place.y(), area.top()));
        move(place);
    }
}

void TMainform::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // Without a window manager the window has no keyboard unless it asks for it.
    activateWindow();
    QApplication::instance()->installEventFilter(this);
    // The sequence may ask questions and end the program: it runs once the window is up.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

bool TMainform::eventFilter(QObject* watched, QEvent* event) {
    // The focus frame shows from the first key, not only after a Tab.
    if (event->type() == QEvent::KeyPress && !testAttribute(Qt::WA_KeyboardFocusChange) &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        setAttribute(Qt::WA_KeyboardFocusChange);
        if (QWidget* focus = focusWidget()) focus->update();
    }
    return QWidget::eventFilter(watched, event);
}

void TMainform::closeEvent(QCloseEvent* event) {
    // Ending in order while the close question is open: the question's own caller decides
    // and logs once.
    if (closeQuestionOpen_ && Terminating) {
        event->accept();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainform::FormCloseQuery(bool& canClose) {
    // What the run has begun it must finish: the window stays and says so, without a
    // question that would hold the run while it waits for an answer.
    if (!Terminating && frameInst_ && frameInst_->RunInProgress()) {
        canClose = false;
        SetStatusText("Die Installation läuft noch und muss erst beendet werden", true);
        QApplication::beep();
        WriteLog("Programm beenden: Nein (die Installation läuft noch)");
        return;
    }
    if (!Terminating) {
        const std::string what = SetupState.installMode ? "das Setup" : "die Deinstallation";
        closeQuestionOpen_ = true;
        canClose = AskUser("Wollen Sie " + what + " wirklich abbrechen?", kKindConfirmation, "J|N",
                           bi_setup) == 0;
        closeQuestionOpen_ = false;
        // A termination request closed the question: the program ends whatever it answered.
        if (Terminating) canClose = true;
    }
    WriteLog(std::string("Programm beenden: ") + (canClose ? "Ja" : "Nein"));
}

void TMainform::FormShow() {
    if (Terminating) return;
    if (!RunStartupChecks() || Terminating) return;
    if (!ProbeSetupVersion() || Terminating) return;
    if (!RunInstallationDetection() || Terminating) return;
    ApplyUiStyleToOpenForms();
    PlaceWizardFrame();
}

void TMainform::PlaceWizardFrame() {
    if (SetupState.installMode) {
        frameInst_ = new TFrame_Inst(components_.Panel1);  // owned by Panel1
        components_.Panel1->layout()->addWidget(frameInst_);
        frameInst_->show();
        frameInst_->SetLogo(logo_quer_.GetStream().View());
        frameInst_->SetupInstallWizard();
        return;
    }
    uninstallFrame_ = new TFrame_Uninst(components_.Panel1);  // owned by Panel1
    components_.Panel1->layout()->addWidget(uninstallFrame_);
    uninstallFrame_->SetupUninstallWizard();
}

void TMainform::BringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    QApplication::beep();
    WriteLog("Zweiter Start des Setups: Fenster nach vorn geholt");
}

void TMainform::ListenForSecondStart() {
    const int fd = InstanceActivationFd();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);  // owned by the form
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] {
        if (TakeInstanceActivation()) BringToFront();
    });
}

}  // namespace tavo
