#pragma once

#include <QWidget>
#include <string>

namespace tavo {

// The product's small window: its name, version, mode and the result of the mode's work,
// with a button that closes it.
void BuildProductWindow(QWidget& window, const std::string& title, const std::string& text);

}  // namespace tavo
