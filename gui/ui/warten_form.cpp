/*
 * Qt view of the foundation's wait model. The model drives it through the WaitWindowView calls,
 * chiefly Render, which copies a WaitDisplay into the caption panel, the two bars, the sub label
 * and the cancel button, then places them by fixed pixel positions. Cancel and close requests go
 * back to the model, which decides whether the window may close. InstallWaitWindow registers the
 * factory the model uses to create the form.
 */
#include "gui/ui/warten_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "foundation/app_info.h"
#include "gui/ui/message_dlg_pictures.h"

namespace tavo {
namespace {

constexpr int kPanelHeight = 32;
constexpr int kBarHeight = 23;
constexpr int kGap = 4;
constexpr int kLabelHeight = 16;
constexpr int kButtonWidth = 89;
constexpr int kButtonHeight = 25;

// A caption with accelerator marks as the user sees it: "&&" is one "&", a single "&"
// only marks the next letter.
QString ShownCaption(const std::string& caption) {
    QString shown;
    const QString text = QString::fromStdString(caption);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A "&" as the last character has nothing to mark and is shown itself; "Daten && Co" gives
        // "Daten & Co", and "&Abbruch" gives "Abbruch".
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    // CR LF pairs become single breaks, so the word-wrapping panel shows one break for each.
    return shown.replace("\r\n", "\n");
}

}  // namespace

TWartenForm::TWartenForm(TWaitWindow& model, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowMinimizeButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      model_(model),
      panel1_(new QLabel(this)),
      balk_(new QProgressBar(this)),
      progressTotal_(new QProgressBar(this)),
      subLabel_(new QLabel(this)),
      cancelbtn_(new QPushButton(PictureIcon(bi_cancel), "&Abbruch", this)),
      pauseBtn_(new QPushButton("Pause", this)) {
    setObjectName("TWartenForm");
    setWindowTitle(QString::fromStdString(AppInfo.ProgramTitle));
    panel1_->setObjectName("Panel1");
    panel1_->setAlignment(Qt::AlignCenter);
    panel1_->setWordWrap(true);
    panel1_->setFrameShape(QFrame::Panel);
    panel1_->setFrameShadow(QFrame::Raised);
    balk_->setObjectName("balk");
    progressTotal_->setObjectName("progressTotal");
    for (QProgressBar* bar : {balk_, progressTotal_}) {
        bar->setRange(0, 100);
        bar->setAlignment(Qt::AlignCenter);
    }
    subLabel_->setObjectName("subLabel");
    subLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cancelbtn_->setObjectName("cancelbtn");
    pauseBtn_->setObjectName("pauseBtn");
    pauseBtn_->hide();
    QObject::connect(cancelbtn_, &QPushButton::clicked, this, [this] { model_.Cancel(); });
    // The first display is drawn at once, so the form has its size and texts before it is shown.
    Render(model_.Display());
}

TWartenForm::~TWartenForm() {
    model_.AttachView(nullptr);
}

void TWartenForm::Layout(int clientHeight) {
    setFixedSize(kWaitClientWidth, clientHeight);
    panel1_->setGeometry(0, 0, kWaitClientWidth, kPanelHeight);
    balk_->setGeometry(kGap, kPanelHeight + kGap, kWaitClientWidth - 2 * kGap, kBarHeight);
    // Each row starts kGap below the one above. The total bar takes a row only when shown;
    // isVisibleTo is used because the form itself may still be hidden during Render.
    int below = balk_->geometry().bottom() + 1 + kGap;
    if (progressTotal_->isVisibleTo(this)) {
        progressTotal_->setGeometry(balk_->x(), below, balk_->width(), kBarHeight);
        below = progressTotal_->geometry().bottom() + 1 + kGap;
    }
    subLabel_->setGeometry(balk_->x(), below, balk_->width(), kLabelHeight);
    // The cancel button is centred, 2*kGap above the bottom edge; with a client height of 120, its
    // top is 120-25-8 = 87.
    cancelbtn_->setGeometry((kWaitClientWidth - kButtonWidth) / 2,
                            clientHeight - kButtonHeight - 2 * kGap, kButtonWidth, kButtonHeight);
    pauseBtn_->setGeometry(kWaitClientWidth - kButtonWidth - kGap, cancelbtn_->y(), kButtonWidth,
                           kButtonHeight);
}

void TWartenForm::Render(const WaitDisplay& display) {
    panel1_->setText(ShownCaption(display.caption));
    balk_->setValue(display.barPosition);
    balk_->setTextVisible(display.barTextVisible);
    // Visibility is set before Layout, so Layout sees whether the total bar takes a row.
    progressTotal_->setVisible(display.totalVisible);
    progressTotal_->setValue(display.totalPosition);
    progressTotal_->setTextVisible(display.totalVisible);
    subLabel_->setText(QString::fromStdString(display.subLabel));
    subLabel_->setVisible(display.subLabelVisible);
    cancelbtn_->setVisible(display.cancelVisible);
    Layout(display.clientHeight);
    // repaint draws immediately instead of waiting for the event loop to process an update.
    if (isVisible()) repaint();
}

void TWartenForm::ShowWindow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void TWartenForm::HideWindow() {
    hide();
}

bool TWartenForm::IsWindowVisible() const {
    return isVisible();
}

void TWartenForm::SetBusyCursor(bool busy) {
    if (busy) {
        // Qt stacks override cursors, so each busy call needs exactly one matching call with
        // false.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TWartenForm::closeEvent(QCloseEvent* event) {
    if (model_.Close()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TWartenForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // While the operation runs the window takes the focus back.
    if (event->type() == QEvent::ActivationChange && model_.Running() && isVisible() &&
        !isActiveWindow()) {
        // Reactivation waits for the next event-loop turn and is checked again there, since the
        // operation may have ended by then.
        QTimer::singleShot(0, this, [this] {
            if (model_.Running() && isVisible()) activateWindow();
        });
    }
}

void InstallWaitWindow(QWidget* owner) {
    // QPointer turns null when the owner is destroyed, so a later request gets no view instead of
    // a form on a dead parent.
    QPointer<QWidget> guardedOwner(owner);
    SetWaitViewFactory([guardedOwner](TWaitWindow& model) -> WaitWindowView* {
        if (!guardedOwner) return nullptr;
        return new TWartenForm(model, guardedOwner.data());  // owned by the owner window
    });
}

}  // namespace tavo
