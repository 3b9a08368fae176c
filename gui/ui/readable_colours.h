#pragma once

#include <QColor>

namespace tavo {

// Contrast of two colours by their relative luminance, from 1 (same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// Text at this contrast reads well for users with low vision.
inline constexpr double kReadableContrast = 4.5;

// The wanted colour when it reads well on the background, else the fallback: a fixed colour
// keeps its look on the palette it was chosen for and gives way on a dark or high-contrast one.
QColor ReadableOn(const QColor& wanted, const QColor& background, const QColor& fallback);

}  // namespace tavo
