#include "gui/ui/dialog_focus.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace tavo {
namespace {

// A visible top-level window that is no dialog: the program's main window.
QWidget* MainWindowBesides(const QDialog& dialog) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &dialog && widget->isVisible() && widget->windowType() == Qt::Window)
            return widget;
    return nullptr;
}

}  // namespace

int ExecKeepingKeyboard(QDialog& dialog) {
    const QPointer<QWidget> before = QApplication::activeWindow();
    const int result = dialog.exec();
    QWidget* const target = before && before != &dialog ? before.data() : MainWindowBesides(dialog);
    if (target && target->isVisible()) target->activateWindow();
    return result;
}

}  // namespace tavo
