/*
 * Multi-line text field whose check compares its length with FehlerMinLength.
 */
#include "gui/ui/memo2.h"

namespace tavo {

TMemo2::TMemo2(QWidget* parent) : QPlainTextEdit(parent) {}

bool TMemo2::Check() const {
    return toPlainText().length() >= fehlerMinLength_;
}

}  // namespace tavo
