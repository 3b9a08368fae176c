#pragma once

class QDialog;

namespace tavo {

// Runs a modal dialog and, when it closes, gives the keyboard back to the window that had it,
// or else to the visible main window. Without a window manager nobody else does, and every key
// of a user without a mouse would go nowhere after the first question.
int ExecKeepingKeyboard(QDialog& dialog);

}  // namespace tavo
