#include "gui/ui/ui_style.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "gui/ui/readable_colours.h"

namespace tavo {
namespace {

struct UiStyle {
    bool on = false;
    QColor face;
};

UiStyle& Style() {
    static UiStyle style;
    return style;
}

}  // namespace

void SwitchUiStyleOn(QColor faceColour) {
    Style() = UiStyle{true, faceColour};
}

bool UiStyleOn() {
    return Style().on;
}

void ApplyUiStyleToOpenForms() {
    if (!Style().on) return;
    for (QWidget* form : QApplication::topLevelWidgets()) {
        QPalette palette = form->palette();
        // The face goes with the palette's own text colour: on a dark or high-contrast
        // palette whose text would vanish on it, the palette's background stays.
        if (ContrastRatio(palette.color(QPalette::WindowText), Style().face) < kReadableContrast)
            continue;
        palette.setColor(QPalette::Window, Style().face);
        form->setPalette(palette);
    }
}

}  // namespace tavo
