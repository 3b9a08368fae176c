#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace tavo {

// How much larger the widget's text is than the forms were laid out for (8 points at 96 dpi):
// 1 on the usual screen, 1.5 with a font DPI of 144. Never below 1.
double TextScale(const QWidget& widget);

// Grows a form laid out by fixed places with its text: every child placed by hand (not by a
// layout) takes its place and size times scale, fixed sizes and pixel-sized fonts grow alike.
// Nothing happens at scale 1.
void ScaleFixedLayout(QWidget& root, double scale);

QRect Scaled(const QRect& rect, double scale);
QSize Scaled(const QSize& size, double scale);

// The largest size up to wanted that fits the screen's available area with room for a title
// bar above it.
QSize FitToScreen(const QWidget& window, const QSize& wanted);

}  // namespace tavo
