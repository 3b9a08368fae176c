#pragma once

#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace tavo {

// How much larger the desktop's text is than usual (9 points) where the platform theme sets
// a larger font (qt6ct, a desktop's own settings); 1 otherwise.
double ThemeTextFactor();
// A point size the forms were designed with, grown with the desktop's text.
qreal FormPoints(qreal designed);

// How much larger the widget's text is than the forms were laid out for (8 points at 96 dpi):
// 1 on the usual screen, 1.5 with a desktop font of 13.5 points. Never below 1. (A font DPI
// of 144 scales the device pixels instead, as does QT_SCALE_FACTOR.)
double TextScale(const QWidget& widget);

// Grows a form laid out by fixed places with its text: every child placed by hand (not by a
// layout) takes its place and size times scale, fixed sizes and pixel-sized fonts grow alike.
// Nothing happens at scale 1.
void ScaleFixedLayout(QWidget& root, double scale);

QRect Scaled(const QRect& rect, double scale);
QSize Scaled(const QSize& size, double scale);

// The screen's available area in whole logical pixels that lie on the screen.
QRect UsableArea(const QScreen& screen);

// The largest size up to wanted that fits the screen's available area with room for a title
// bar above it.
QSize FitToScreen(const QWidget& window, const QSize& wanted);

}  // namespace tavo
