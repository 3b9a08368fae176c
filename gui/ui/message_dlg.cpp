/*
 * Shows a modal message with a kind icon, a plain text, a row of buttons and a copy button, and
 * installs the Qt handlers for prompts, error reports, feedback and clipboard writes. TMessageDlg
 * builds its Frame window, then the buttons, then places everything by hand from the text's size.
 * Execute runs the window modally and returns the clicked button's index, or -1 when it closed
 * without one. Frame sends Esc and the copy keys back to its owning TMessageDlg, which owns the
 * Frame through window_.
 */
#include "gui/ui/message_dlg.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "foundation/app_info.h"
#include "gui/ui/dialog_focus.h"
#include "gui/ui/feedback_dialog.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/ui/message_error.h"
#include "gui/ui/ui_style.h"

namespace tavo {
namespace {

// Unknown kinds fall back to the information icon, and KindIconText does the same.
QStyle::StandardPixmap KindIcon(std::uint8_t kind) {
    switch (kind) {
        case kKindWarning:
            return QStyle::SP_MessageBoxWarning;
        case kKindError:
            return QStyle::SP_MessageBoxCritical;
        case kKindConfirmation:
            return QStyle::SP_MessageBoxQuestion;
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

// The icon's text for a screen reader: what the picture says to a seeing user.
QString KindIconText(std::uint8_t kind) {
    switch (kind) {
        case kKindWarning:
            return QStringLiteral("Warnung");
        case kKindError:
            return QStringLiteral("Fehler");
        case kKindConfirmation:
            return QStringLiteral("Frage");
        default:
            return QStringLiteral("Information");
    }
}

int ScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 1024 is the width assumed when there is no primary screen.
    return screen ? screen->geometry().width() : 1024;
}

QString FromUtf8(const std::string& text) {
    // Windows line ends become a single "\n", so each break shows as one line.
    return QString::fromStdString(text).replace("\r\n", "\n");
}

}  // namespace

// The dialog window: Esc presses the Esc button (and does nothing without one), Ctrl+C and
// Ctrl+Insert copy, the close box closes without a button.
class TMessageDlg::Frame : public QDialog {
  public:
    explicit Frame(TMessageDlg& owner) : owner_(owner) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        // Esc counts only without modifiers; the copy keys are matched by testing only the Ctrl
        // bit, so they still copy with Shift or Alt also held.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // Handling Esc here keeps QDialog's own Esc handling from closing the window.
            owner_.PressEscape();
        } else if (ctrl && (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert)) {
            owner_.CopyToClipboard();
        } else {
            // Other keys go to QDialog, which presses the default button on Enter.
            QDialog::keyPressEvent(event);
        }
    }

  private:
    TMessageDlg& owner_;
};

TMessageDlg::TMessageDlg(const DialogRequest& request)
    : picture_(request.picture),
      title_(QString::fromStdString(request.title)),
      text_(FromUtf8(request.text)),
      kind_(request.kind) {
    // Order matters: CreateWindow makes the label, icon and panel_ that CreateButtons puts buttons
    // on, and Layout measures all of them.
    CreateWindow();
    CreateButtons(request.buttons);
    Layout();
}

TMessageDlg::~TMessageDlg() = default;

void TMessageDlg::CreateWindow() {
    window_ = std::make_unique<Frame>(*this);
    window_->setObjectName("MessageDlg");
    window_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window_->setModal(true);
    window_->setWindowTitle(title_);
    const QIcon picture = PictureIcon(picture_);
    // The request's picture comes first, then the application icon when AppInfo names one;
    // otherwise the window keeps its default icon.
    if (!picture.isNull())
        window_->setWindowIcon(picture);
    else if (!AppInfo.AppIcon.empty())
        window_->setWindowIcon(QIcon(QString::fromStdString(AppInfo.AppIcon)));

    icon_ = new QLabel(window_.get());
    icon_->setObjectName("IconImage");
    const int size = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon_->setPixmap(QApplication::style()->standardIcon(KindIcon(kind_)).pixmap(size, size));
    icon_->setGeometry(16, 10, size, size);
    icon_->setAccessibleName(KindIconText(kind_));

    label_ = new QLabel(window_.get());
    label_->setObjectName("TextLabel");
    label_->setTextFormat(Qt::PlainText);  // "&" stays as it is
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setText(text_);
    // The text starts at x 60, right of the icon column; Layout builds the window's size around
    // this origin.
    label_->move(60, 16);

    panel_ = new QWidget(window_.get());
    panel_->setObjectName("ButtonPanel");

    copyButton_ = new QToolButton(panel_);
    copyButton_->setObjectName("CopyButton");
    copyButton_->setAutoRaise(true);
    copyButton_->setIcon(PictureIcon(bi_copy));
    copyButton_->setIconSize(QSize(14, 14));
    copyButton_->setToolTip("Text in die Zwischenablage kopieren (Ctrl+C)");
    copyButton_->setAccessibleName(copyButton_->toolTip());  // a picture alone says nothing
    // NoFocus keeps Tab among the answer buttons; copying stays available through Ctrl+C.
    copyButton_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(copyButton_, &QToolButton::clicked, [this] { CopyToClipboard(); });
}

void TMessageDlg::CreateButtons(const std::vector<DialogButton>& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(buttons[i].caption), panel_);
        button->setObjectName(QString("Button%1").arg(i));
        button->setProperty("picture", int(buttons[i].picture));
        const QIcon picture = PictureIcon(buttons[i].picture);
        if (!picture.isNull()) button->setIcon(picture);
        const int position = static_cast<int>(i);
        // The lambda captures the index so Choose records which button closed the dialog.
        QObject::connect(button, &QPushButton::clicked, [this, position] { Choose(position); });
        // Only the first button marked escape is kept, so Esc clicks that one.
        if (buttons[i].escape && escapeButton_ < 0) escapeButton_ = position;
        buttons_.push_back(button);
    }
    if (buttons_.empty()) return;
    buttons_.front()->setDefault(true);
    // The keyboard starts on the default button, also where no window manager activates
    // the question and so hands out no focus.
    buttons_.front()->setFocus(Qt::ActiveWindowFocusReason);
}

void TMessageDlg::Layout() {
    label_->adjustSize();
    const int screenWidth = ScreenWidth();
    // Text wider than three quarters of the screen wraps at three fifths of it: on a 1920 px
    // screen, text over 1440 px wraps to 1152 px with the height that width needs.
    if (label_->width() > screenWidth * 3 / 4) {
        const int width = screenWidth * 3 / 5;
        label_->setWordWrap(true);
        label_->setFixedWidth(width);
        label_->setFixedHeight(label_->heightForWidth(width));
    }
    const QRect labelRect = label_->geometry();
    // A text taller than the icon moves the icon to the text's vertical middle.
    if (labelRect.height() > icon_->height())
        icon_->move(16, labelRect.top() + (labelRect.height() - icon_->height()) / 2);

    int buttonsWidth = 0;
    for (QPushButton* button : buttons_) {
        // Each button is at least kMinButtonWidth wide, and the sum with the gaps centres the row
        // below.
        button->resize(std::max(button->sizeHint().width(), kMinButtonWidth),
                       button->sizeHint().height());
        buttonsWidth += button->width();
    }
    if (!buttons_.empty()) buttonsWidth += kButtonGap * static_cast<int>(buttons_.size() - 1);

    QFont bold = window_->font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title_);
    // The width is the largest of: the text plus 100 (at least 200), the bold title plus 110, and
    // the buttons plus 40.
    const int width =
        std::max({std::max(labelRect.width() + 100, 200), titleWidth + 110, buttonsWidth + 40});
    // The height is the text's bottom, an 8 px gap, the button panel and a 12 px margin.
    const int height = labelRect.top() + labelRect.height() + 8 + kPanelHeight + 12;

    panel_->setGeometry(0, height - kPanelHeight, width, kPanelHeight);
    // Buttons are centred across the window, kButtonGap apart and 7 px below the panel's top.
    int x = (width - buttonsWidth) / 2;
    for (QPushButton* button : buttons_) {
        button->move(x, 7);
        x += button->width() + kButtonGap;
    }
    // The copy button sits in the panel's top-right corner; raise keeps it above any button that
    // reaches there.
    copyButton_->setGeometry(width - 20, 0, 20, 16);
    copyButton_->raise();
    window_->setFixedSize(width, height);
    // Centred on the primary screen; without one, the window keeps its default place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->geometry().center() - QPoint(width / 2, height / 2));
}

void TMessageDlg::Choose(int position) {
    // result_ is set before accept, so Execute reads the index once the modal loop ends.
    result_ = position;
    window_->accept();
}

void TMessageDlg::PressEscape() {
    // Going through click() sends Esc down the same path as a mouse click.
    if (escapeButton_ >= 0) buttons_[escapeButton_]->click();
}

QString TMessageDlg::CopyText() const {
    return "Typ:" + title_ + " - " + text_;
}

void TMessageDlg::CopyToClipboard() const {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(CopyText());
}

int TMessageDlg::Execute() {
    // The platform has one system sound for every kind.
    QApplication::beep();
    // Reset so that closing by the close box, with no button clicked, returns -1.
    result_ = -1;
    ApplyUiStyleToOpenForms();
    ExecKeepingKeyboard(*window_);
    return result_;
}

void CloseOpenDialogs() {
    // Each pass closes the innermost one; a dialog that refuses to close does not stop the rest.
    QWidget* last = nullptr;
    // The loop ends when no modal widget is active, or when the same widget is still on top after
    // the previous pass.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == last) break;
        last = modal;
        // A QDialog is rejected so a running exec returns Rejected; other modal widgets are
        // closed.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

void InstallQtPromptHandler() {
    // Each request gets a fresh dialog, which is destroyed once Execute has returned its result.
    SetPromptHandler([](const DialogRequest& request) { return TMessageDlg(request).Execute(); });
    SetErrorReportHandler(
        [](const std::string& message) { return TMessageError(message).Execute(); });
    SetFeedbackHandler(
        [](const FeedbackRequest& request) { return TFeedbackDialog(request).Execute(); });
    SetClipboardWriter([](const std::string& text) {
        // When there is no clipboard, the text is dropped.
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QString::fromStdString(text));
    });
}

}  // namespace tavo
