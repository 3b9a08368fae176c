#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tavo {

// The page check: walks a container's visible, enabled controls and finds the first one that
// fails, in tab order; a control nested d levels deeper counts as if its tab order were
// 1000 * d higher. True when none fails; error then keeps the text it had. Otherwise error is
// the failing control's text (unfilled, with its "|" values).
bool CheckControls(QWidget* container, std::string& error, bool deep);

// A page's error text counts as no error when it begins with "Ok" (any case).
bool IsOk(const std::string& error);

// Controls of other classes take part in the page check once their class is registered: the
// check answers true when the control fails and leaves its text. Registered controls are not
// walked into.
using ClassMatch = std::function<bool(const QWidget&)>;
using ClassCheck = std::function<bool(QWidget&, std::string& error)>;
void RegisterCheckedClass(ClassMatch isOfClass, ClassCheck check);

template <typename T, typename Check>
void RegisterCheckedClass(Check check) {
    RegisterCheckedClass(
        [](const QWidget& w) { return dynamic_cast<const T*>(&w) != nullptr; },
        [check](QWidget& w, std::string& error) { return check(dynamic_cast<T&>(w), error); });
}

// The position of a control among its container's children in the tab chain (0-based).
int TabOrderOf(const QWidget& control);

}  // namespace tavo
