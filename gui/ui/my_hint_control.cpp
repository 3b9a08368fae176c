/*
 * Runs the application's hints through its own window. tMyHintControl filters every ToolTip event,
 * finds the widget whose hint applies and, after one timer interval (timerbislos_), shows
 * Tmyhintform near the mouse. The form splits the text with SplitHint, sizes itself in Layout and
 * places itself with HintPlacement. While the hint is up, hideTimer_ ticks every 200 ms and hides
 * the form when the hint's time runs out or the pointer leaves the control. Once the pointer
 * enters the form, timerCanPanalClose_ keeps it open for as long as the pointer stays on it. All
 * three timers end in HideHint, which also serves AppInfo.HideHint while the control exists.
 */
#include "gui/ui/my_hint_control.h"

#include "gui/ui/readable_colours.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>

#include "foundation/app_info.h"
#include "foundation/dialogs_buttons.h"
#include "gui/ui/message_dlg_pictures.h"

namespace tavo {
namespace {

constexpr int kKeywordLeft = 8;
constexpr int kKeywordLeftWithPicture = 25;
constexpr int kTop = 8;
constexpr int kLineLeft = 7;
constexpr int kLineGap = 3;
constexpr int kTextGap = 8;
constexpr int kBottomGap = 10;
constexpr int kExtraWidth = 33;
constexpr int kMoreSize = 17;
constexpr QRgb kHoverFrame = qRgb(0xFF, 0xA0, 0x30);  // the colour value 3186943

QRect ScreenRect(QPoint at) {
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The size of a label's text on one line, or wrapped to the width limit when wider.
QSize LabelSize(QLabel* label, int limit) {
    const QFontMetrics metrics(label->font());
    const QRect one =
        metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, label->text());
    // The text is measured unwrapped first; only text wider than the limit is measured again with
    // word wrap at that width.
    if (one.width() <= limit) return one.size();
    return metrics
        .boundingRect(QRect(0, 0, limit, 100000), Qt::AlignLeft | Qt::TextWordWrap, label->text())
        .size();
}

}  // namespace

HintParts SplitHint(std::string text) {
    HintParts parts;
    // Only a leading "bi_" word is taken as a picture name. Without a following blank, the whole
    // text was that word and the remaining text is empty.
    if (text.rfind("bi_", 0) == 0) {
        const size_t blank = text.find(' ');
        const std::string word = text.substr(0, blank);
        text = blank == std::string::npos ? "" : text.substr(blank + 1);
        parts.picture = PictureByName(word);
        // A name that resolves to bi_none counts as no picture, so Layout keeps the narrower
        // keyword indent.
        if (parts.picture && *parts.picture == bi_none) parts.picture.reset();
    }
    // Only the first colon splits the text, and a blank after it stays in the text. For example,
    // "bi_mail Ablage: Text" gives the keyword "Ablage" and the text " Text".
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        parts.keyword = text.substr(0, colon);
        text.erase(0, colon + 1);
    }
    parts.text = text;
    return parts;
}

QRect HintPlacement(QPoint mouse, QSize size, const QRect& screen) {
    int width = size.width();
    int height = size.height();
    // For example, a 1920-wide screen allows 1820, so a 1900-wide window is cut to 960.
    if (width > screen.width() - 100) width = screen.width() / 2;
    int x = mouse.x() + 15;
    // For example, with the screen's right edge at 1919, mouse x 1800 and width 300, x starts at
    // 1815. That overflows, so x becomes 1815 - 300 - 30 = 1485, to the left of the pointer.
    if (x + width > screen.right()) x = mouse.x() + 15 - width - 30;
    if (x < 0) x = 10;
    int y = mouse.y() + 5;
    // For example, with the bottom edge at 1079, mouse y 1000 and height 200, y becomes max(1005 -
    // 210, 1) = 795. A window that still does not fit gets three quarters of the screen's height.
    if (y + height > screen.bottom()) y = std::max(mouse.y() + 5 - height - 10, 1);
    if (y + height > screen.bottom()) height = screen.height() * 3 / 4;
    return QRect(x, y, width, height);
}

Tmyhintform::Tmyhintform(tMyHintControl& control)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      control_(control),
      keyword_(new QLabel(this)),
      line_(new QFrame(this)),
      textlabel_(new QLabel(this)),
      moreButton_(new QToolButton(this)) {
    setObjectName("Tmyhintform");
    // The hint is shown without taking focus, so keyboard input stays in the window under it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    keyword_->setObjectName("Keyword");
    line_->setObjectName("Line");
    textlabel_->setObjectName("Textlabel");
    moreButton_->setObjectName("MoreButton");
    for (QLabel* label : {keyword_, textlabel_}) {
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TranslucentBackground);
    }
    textlabel_->setWordWrap(true);
    line_->setFrameShape(QFrame::NoFrame);
    line_->setAutoFillBackground(true);
    moreButton_->setText(">>");
    moreButton_->setAutoRaise(true);
    moreButton_->setFixedSize(kMoreSize, kMoreSize);
    moreButton_->hide();
    QObject::connect(moreButton_, &QToolButton::clicked, this, [this] {
        // The handler gets the keyword as shown, so it can tell which hint's "more" was pressed.
        if (control_.OnMoreClick) control_.OnMoreClick(&control_, keyword_->text().toStdString());
    });
}

void Tmyhintform::Layout(const HintParts& parts) {
    const QFont uiFont = QApplication::font();
    QFont bold = uiFont;
    bold.setBold(true);
    setFont(uiFont);
    keyword_->setFont(bold);
    textlabel_->setFont(uiFont);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, control_.TextColor);
    colours.setColor(QPalette::ButtonText, control_.TextColor);
    // The Window colour is set to the text colour so that the auto-filled one-pixel line_ is drawn
    // in the text colour.
    colours.setColor(QPalette::Window, control_.TextColor);
    for (QWidget* part : std::initializer_list<QWidget*>{keyword_, textlabel_, moreButton_, line_})
        part->setPalette(colours);

    picture_ = parts.picture;
    keyword_->setText(QString::fromStdString(parts.keyword));
    textlabel_->setText(QString::fromStdString(parts.text).replace("\r\n", "\n"));
    // Labels wrap at one third of the width of the screen the form currently stands on, but at no
    // less than 50 pixels.
    const int limit = std::max(ScreenRect(pos()).width() / 3, 50);
    const QSize keywordSize = LabelSize(keyword_, limit);
    const QSize textSize = LabelSize(textlabel_, limit);
    const int left = picture_ ? kKeywordLeftWithPicture : kKeywordLeft;
    keyword_->setGeometry(left, kTop, keywordSize.width() + 1, keywordSize.height());
    // The window is 33 pixels wider than the wider label, which leaves room for the indents and
    // the "more" button.
    const int width = std::max(keywordSize.width(), textSize.width()) + kExtraWidth;
    const int lineTop = keyword_->geometry().bottom() + 1 + kLineGap;
    line_->setGeometry(kLineLeft, lineTop, width - 2 * kLineLeft, 1);
    textlabel_->setGeometry(kKeywordLeft, lineTop + 1 + kTextGap, textSize.width() + 1,
                            textSize.height());
    const bool more = control_.MoreButtonExist;
    moreButton_->setVisible(more);
    moreButton_->setToolTip(QString::fromStdString(control_.MoreButtonHint));
    // The "more" button sits 4 pixels right of the text and is centred on it vertically.
    moreButton_->move(textlabel_->geometry().right() + 1 + 4,
                      textlabel_->geometry().center().y() - kMoreSize / 2);
    resize(width, textlabel_->geometry().bottom() + 1 + kBottomGap);
}

void Tmyhintform::ShowHintText(const std::string& hint, std::optional<QPoint> mouse) {
    Layout(SplitHint(hint));
    // Without a mouse position, the current position less kOffset is passed in, so HintPlacement's
    // +15/+5 puts the form back where it stands unless it no longer fits.
    const QPoint at = mouse.value_or(pos() - tMyHintControl::kOffset);
    setGeometry(HintPlacement(at, size(), ScreenRect(at)));
    show();
    raise();
    update();
}

void Tmyhintform::SetHovered(bool hovered) {
    hovered_ = hovered;
    update();
}

void Tmyhintform::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    // The text colour is fixed: a palette's tooltip colour that it would not read on gives way
    // to the gradient's light end.
    gradient.setColorAt(
        0, ReadableOn(control_.BackgroundColor, control_.TextColor, control_.BackgroundColorEnd));
    gradient.setColorAt(1, control_.BackgroundColorEnd);
    painter.fillRect(rect(), gradient);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    // A hovered form gets a frame in the hover colour, and an unhovered one a raised bevel: white
    // at the top and left, the palette's shadow at the bottom and right.
    if (hovered_) {
        painter.setPen(QColor(kHoverFrame));
        painter.drawRect(frame);
    } else {
        painter.setPen(Qt::white);
        painter.drawLine(frame.topLeft(), frame.topRight());
        painter.drawLine(frame.topLeft(), frame.bottomLeft());
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawLine(frame.bottomLeft(), frame.bottomRight());
        painter.drawLine(frame.topRight(), frame.bottomRight());
    }
    // The picture is drawn at 16×16 in the top-left corner, where kKeywordLeftWithPicture leaves
    // room for it.
    if (picture_) painter.drawPixmap(5, 1, PictureIcon(*picture_).pixmap(16, 16));
}

void Tmyhintform::mousePressEvent(QMouseEvent*) {
    // Clicking anywhere on the hint closes it.
    control_.HideHint();
}

void Tmyhintform::enterEvent(QEnterEvent*) {
    control_.MouseOverWindow();
}

tMyHintControl::tMyHintControl(QObject* owner)
    : QObject(owner), BackgroundColor(QToolTip::palette().color(QPalette::ToolTipBase)) {
    setObjectName("HintControl");
    form_ = std::make_unique<Tmyhintform>(*this);
    // All three timers tick every 200 ms; only timerbislos_ is single-shot, so the delay before
    // showing is one interval, while the other two keep checking until stopped.
    for (QTimer* timer : {&hideTimer_, &timerbislos_, &timerCanPanalClose_})
        timer->setInterval(kTimerInterval);
    timerbislos_.setSingleShot(true);
    timerbislos_.setObjectName("timerbislos");
    timerCanPanalClose_.setObjectName("TimerCanPanalClose");
    QObject::connect(&hideTimer_, &QTimer::timeout, this, [this] { HideTimerTick(); });
    QObject::connect(&timerbislos_, &QTimer::timeout, this, [this] { ShowNow(); });
    QObject::connect(&timerCanPanalClose_, &QTimer::timeout, this, [this] { PanelCloseTick(); });
    // The filter is installed on the application object, so it sees the events of every object.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    AppInfo.HideHint = [this] { HideHint(); };
}

tMyHintControl::~tMyHintControl() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    // The callback is cleared so that AppInfo no longer reaches a destroyed controller.
    AppInfo.HideHint = nullptr;
}

bool tMyHintControl::eventFilter(QObject* watched, QEvent* event) {
    // Only ToolTip events on widgets are handled; everything else passes on to Qt.
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // When ShowHintOnHint is off, tooltip events inside the form itself are swallowed without
    // showing anything.
    if (!ShowHintOnHint && form_->isAncestorOf(widget)) return true;
    return ShowHintEvent(widget, static_cast<QHelpEvent*>(event)->globalPos());
}

bool tMyHintControl::ShowHintEvent(QWidget* widget, QPoint mouse) {
    // Up from the control under the mouse: the first with a hint of its own gives it; a
    // container gives the hint of its child at the mouse (a disabled control gets no
    // events of its own), unless a control further up has one of its own.
    QWidget* hinted = nullptr;
    // The walk ends at the first window. A level whose child under the mouse has a hint replaces
    // the candidate, so the highest such level wins unless an own hint is met first.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (!w->toolTip().isEmpty()) {
            hinted = w;
            break;
        }
        QWidget* child = w->childAt(w->mapFromGlobal(mouse));
        if (child && child != w && !child->toolTip().isEmpty()) hinted = child;
    }
    if (!hinted) {
        // Returning false here lets Qt handle the event as usual.
        if (form_->isVisible()) HideHint();
        return false;
    }
    const std::string text = hinted->toolTip().toStdString();
    // Repeated tooltip events at an unchanged position are swallowed without restarting the
    // timers.
    if (mouse == lastMouse_) return true;
    lastMouse_ = mouse;
    mouse_ = mouse;
    // A widget's own toolTipDuration takes precedence; otherwise the hint stays for 5000 ms.
    hideTimeout_ = hinted->toolTipDuration() > 0 ? hinted->toolTipDuration() : kHintHidePause;
    hideCount_ = 0;
    if (form_->isVisible()) {
        if (hinted != control_) {
            // A different control closes the old hint first, which also fires OnClose, and the new
            // one is then shown at once without the delay.
            HideHint();
        } else if (!timerCanPanalClose_.isActive()) {
            hideTimer_.start();
        }
        control_ = hinted;
        // While the pointer is over the form, the shown text is kept even if another hint is
        // reported.
        if (!timerCanPanalClose_.isActive()) text_ = text;
        ShowNow();
    } else {
        control_ = hinted;
        if (!timerCanPanalClose_.isActive()) text_ = text;
        timerbislos_.start();
    }
    return true;
}

void tMyHintControl::ShowNow() {
    timerbislos_.stop();
    // The form moves to the mouse on a fresh show or when the text changed. The same text while
    // the hint is up leaves it in place, and new text also ends the hover state.
    bool moves = !hideTimer_.isActive();
    if (hideTimer_.isActive() && text_ != shownLast_) {
        moves = true;
        timerCanPanalClose_.stop();
    }
    form_->SetHovered(timerCanPanalClose_.isActive());
    if (!timerCanPanalClose_.isActive()) shownLast_ = text_;
    form_->ShowHintText(shownLast_, moves ? std::optional<QPoint>(mouse_) : std::nullopt);
    hideTimer_.start();
}

void tMyHintControl::HideTimerTick() {
    ++hideCount_;
    // The count runs against the timeout in 200 ms steps. With 5000 ms, 25 ticks give exactly
    // 5000, which is not over, so the hint closes on the 26th tick, after about 5.2 s.
    if (hideTimeout_ < hideCount_ * kTimerInterval) {
        HideHint();
        return;
    }
    const bool inside =
        control_ && control_->isVisible() &&
        QRect(control_->mapToGlobal(QPoint(0, 0)), control_->size()).contains(QCursor::pos());
    if (!inside) HideHint();
}

void tMyHintControl::MouseOverWindow() {
    hideTimer_.stop();
    // From here on, only the pointer leaving the form's frame closes the hint.
    timerCanPanalClose_.start();
    form_->SetHovered(true);
}

void tMyHintControl::PanelCloseTick() {
    if (!form_->frameGeometry().contains(QCursor::pos())) HideHint();
}

void tMyHintControl::HideHint() {
    form_->hide();
    form_->SetHovered(false);
    hideTimer_.stop();
    timerbislos_.stop();
    timerCanPanalClose_.stop();
    hideCount_ = 0;
    // OnClose fires on every call, even when the form was already hidden.
    if (OnClose) OnClose();
}

}  // namespace tavo
