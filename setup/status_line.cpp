/*
 * Holds one process-wide status line and its change callback in a function-local static.
 * SetStatusText translates and stores the text, then calls the callback so that a view can redraw
 * it.
 */
#include "setup/status_line.h"

#include "foundation/translate.h"

namespace tavo {
namespace {

struct StatusState {
    TStatusLine line;
    std::function<void()> onChanged;
};

StatusState& State() {
    static StatusState state;
    return state;
}

}  // namespace

const TStatusLine& StatusLine() {
    return State().line;
}

void SetStatusText(const std::string& text, bool warning) {
    StatusState& s = State();
    s.line.warning = warning;
    // A warning translates the message first and passes it as the %a value of the translated
    // warning frame.
    s.line.text =
        warning ? TranslateText("Achtung: %a|" + TranslateText(text)) : TranslateText(text);
    if (s.onChanged) s.onChanged();
}

void SetOnStatusChanged(std::function<void()> onChanged) {
    State().onChanged = std::move(onChanged);
}

}  // namespace tavo
