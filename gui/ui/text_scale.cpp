#include "gui/ui/text_scale.h"

#include <algorithm>
#include <cmath>

#include <QFontInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace tavo {
namespace {

// Below this the text is the designed size, only rounded differently.
constexpr double kNoticeableScale = 1.1;
// The text size of a desktop without settings of its own; the forms' 8 points stand for it.
constexpr double kDesktopPoints = 9.0;
// Room above a window for the title bar a window manager adds.
constexpr int kTitleBarRoom = 32;

int ScaledValue(int value, double scale) {
    return static_cast<int>(std::lround(value * scale));
}

bool PlacedByLayout(const QWidget& widget) {
    const QWidget* parent = widget.parentWidget();
    return parent && parent->layout() && parent->layout()->indexOf(&widget) >= 0;
}

void ScaleWidget(QWidget& widget, double scale) {
    if (!PlacedByLayout(widget)) widget.setGeometry(Scaled(widget.geometry(), scale));
    if (widget.minimumHeight() == widget.maximumHeight() && widget.minimumHeight() > 0)
        widget.setFixedHeight(ScaledValue(widget.minimumHeight(), scale));
    if (widget.minimumWidth() == widget.maximumWidth() && widget.minimumWidth() > 0)
        widget.setFixedWidth(ScaledValue(widget.minimumWidth(), scale));
    if (widget.testAttribute(Qt::WA_SetFont) && widget.font().pixelSize() > 0) {
        QFont font = widget.font();
        font.setPixelSize(ScaledValue(font.pixelSize(), scale));
        widget.setFont(font);
    }
}

}  // namespace

double ThemeTextFactor() {
    const QFont font = QGuiApplication::font();
    if (font.pointSizeF() <= 0) return 1.0;
    const double factor = font.pointSizeF() / kDesktopPoints;
    return factor < kNoticeableScale ? 1.0 : factor;
}

qreal FormPoints(qreal designed) {
    return designed * ThemeTextFactor();
}

double TextScale(const QWidget& widget) {
    const QFont font = widget.font();
    if (font.pointSizeF() <= 0) return 1.0;
    // A font in the desktop's size was designed that much smaller.
    const double designed = font.pointSizeF() / ThemeTextFactor() * 96.0 / 72.0;
    const double scale = QFontInfo(font).pixelSize() / designed;
    return scale < kNoticeableScale ? 1.0 : scale;
}

void ScaleFixedLayout(QWidget& root, double scale) {
    if (scale <= 1.0) return;
    for (QWidget* child : root.findChildren<QWidget*>()) ScaleWidget(*child, scale);
}

QRect Scaled(const QRect& rect, double scale) {
    return {ScaledValue(rect.x(), scale), ScaledValue(rect.y(), scale),
            ScaledValue(rect.width(), scale), ScaledValue(rect.height(), scale)};
}

QSize Scaled(const QSize& size, double scale) {
    return {ScaledValue(size.width(), scale), ScaledValue(size.height(), scale)};
}

QRect UsableArea(const QScreen& screen) {
    QRect area = screen.availableGeometry();
    // At a fractional scale the logical size is rounded and may reach half a pixel past the
    // screen's device pixels; the last logical pixel is left out.
    const qreal ratio = screen.devicePixelRatio();
    if (ratio != std::floor(ratio)) area.adjust(0, 0, -1, -1);
    return area;
}

QSize FitToScreen(const QWidget& window, const QSize& wanted) {
    const QScreen* screen = window.screen();
    if (!screen) return wanted;
    const QRect area = UsableArea(*screen);
    return {std::min(wanted.width(), area.width()),
            std::min(wanted.height(), area.height() - kTitleBarRoom)};
}

}  // namespace tavo
