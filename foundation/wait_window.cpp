/*
 * Keeps the single wait window's state and turns each progress call into a WaitDisplay that an
 * optional WaitWindowView draws. Start resets the model and records the start time, the Set calls
 * update the value, total, counter or caption and repaint, and End or Cancel clear the running
 * flag that long operations poll. Close only works once the run has stopped. The free functions
 * all go through WaitWindow(), which creates the window once and asks the factory for a view
 * whenever none is attached.
 */
#include "foundation/wait_window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/translate.h"

namespace tavo {
namespace {

using std::chrono::milliseconds;

constexpr auto kShowAfter = milliseconds(1000);
constexpr auto kMessagesEvery = milliseconds(250);

// Clamps to 0..100 and rounds, so -5 gives 0, 42.6 gives 43 and 150 gives 100.
int Percent(double value) {
    if (!(value > 0)) return 0;  // also NaN
    return static_cast<int>(std::lround(std::min(value, 100.0)));
}

// A value as the label shows it: whole numbers without decimals, others with the system's
// decimal separator.
std::string NumberText(double value) {
    // The 1e15 bound keeps the int64 cast in range, so 3.0 shows as "3" while 2.5 goes through
    // to_chars.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return IntText(static_cast<std::int64_t>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (const size_t dot = text.find('.'); dot != std::string::npos)
        text.replace(dot, 1, Separators.decimal);
    return text;
}

// A caption shows "&" only when it is doubled.
std::string LiteralAmpersands(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c;
        if (c == '&') out += '&';
    }
    return out;
}

// Function-local static, so the factory and the window exist from first use until exit.
struct WaitWindowHolder {
    WaitViewFactory factory;
    std::unique_ptr<TWaitWindow> window;
};

WaitWindowHolder& Holder() {
    static WaitWindowHolder holder;
    return holder;
}

}  // namespace

TWaitWindow::TWaitWindow(Clock clock) : clock_(std::move(clock)) {}

void TWaitWindow::AttachView(WaitWindowView* view) {
    view_ = view;
    if (view_) view_->Render(display_);
}

bool TWaitWindow::Visible() const {
    return view_ && view_->IsWindowVisible();
}

void TWaitWindow::Start(const std::string& message, int type, bool doNotShow, bool showTotal,
                        bool cancellable) {
    WriteLog("wartenform.start:" + message + " typ:" + IntText(type) +
             " Cancelbutton:" + (cancellable ? "1" : "0"));
    // Only a run without a cancel button gets the busy cursor; busyCursor_ keeps it from being set
    // twice and tells End to restore it.
    if (!cancellable && !busyCursor_ && view_) {
        view_->SetBusyCursor(true);
        busyCursor_ = true;
    }
    total_ = 0;
    // Unknown types fall to the nearest one: 7 becomes the counter label, -1 bar only.
    type_ = std::clamp(type, kWaitBarOnly, kWaitCounterLabel);
    value_ = 0;
    counter_ = 1;
    message_ = message;
    display_.caption = LiteralAmpersands(TranslateText(message));
    display_.cancelVisible = cancellable;
    display_.subLabelVisible = type_ == kWaitValueLabel || type_ == kWaitCounterLabel;
    display_.subLabel = type_ == kWaitClearLabel ? NumberText(value_) : "";
    display_.barTextVisible = type_ != kWaitBarOnly;
    display_.barPosition = 0;
    display_.totalPosition = 0;
    display_.totalVisible = showTotal;
    display_.clientHeight = showTotal ? kWaitHeightWithTotal : kWaitHeightWithoutTotal;
    // started_ lets SetProgress show a window started with doNotShow once kShowAfter has passed.
    started_ = clock_();
    lastMessages_ = started_;
    running_ = true;
    // Renders before ShowWindow so the window never appears with the previous run's display.
    Render();
    if (!doNotShow && view_) view_->ShowWindow();
    ProcessMessages();
}

void TWaitWindow::ShowValue() {
    switch (type_) {
        case kWaitClearLabel:
            display_.subLabel.clear();
            display_.barPosition = Percent(value_);
            break;
        case kWaitValueLabel:
            display_.subLabel = NumberText(value_);
            display_.barPosition = Percent(value_);
            break;
        case kWaitCounterLabel:
            display_.subLabel = NumberText(value_) + "/" + IntText(counter_);
            // With a value of 300 and a counter of 10 the bar stands at 30; a counter of 0 or less
            // counts as 1.
            display_.barPosition =
                Percent(value_ / static_cast<double>(std::max<std::int64_t>(counter_, 1)));
            break;
        default:
            display_.barPosition = Percent(value_);
    }
}

void TWaitWindow::Render() {
    if (view_) view_->Render(display_);
}

void TWaitWindow::KeepAlive() {
    // A hidden window is neither repainted nor does it run messages.
    if (!Visible()) return;
    Render();
    const auto now = clock_();
    // Repaints on every call but lets messages run only every 250 ms: calls at 100 and 260 ms
    // after the last run only run messages at 260.
    if (now - lastMessages_ < kMessagesEvery) return;
    lastMessages_ = now;
    ProcessMessages();
}

void TWaitWindow::SetProgress(double value) {
    // Runs on every call so the delayed showing happens even when the value stays the same.
    if (running_ && view_ && !Visible() && clock_() - started_ > kShowAfter) view_->ShowWindow();
    if (value != value_) {
        value_ = value;
        ShowValue();
    }
    KeepAlive();
}

void TWaitWindow::SetTotal(double value) {
    if (value != total_) {
        total_ = value;
        display_.totalPosition = Percent(value);
    }
    KeepAlive();
}

void TWaitWindow::SetCounter(std::int64_t counter) {
    counter_ = counter;
    // The counter is stored for every type but only redrawn for the counter label, and that
    // repaint happens even when the window is hidden.
    if (type_ != kWaitCounterLabel) return;
    ShowValue();
    Render();
}

void TWaitWindow::SetInfo(const std::string& message) {
    WriteLog("wartenform.setinfo:" + message);
    message_ = message;
    display_.caption = LiteralAmpersands(TranslateText(message));
    Render();
}

void TWaitWindow::End() {
    WriteLog("wartenform.ende");
    if (busyCursor_ && view_) view_->SetBusyCursor(false);
    busyCursor_ = false;
    // running_ is cleared before Close, which refuses while it is set.
    running_ = false;
    if (Visible()) Close();
}

void TWaitWindow::Cancel() {
    WriteLog("wartenform.Cancelbutton");
    // Only the flag changes: the window stays up until the polling operation calls End.
    running_ = false;
}

bool TWaitWindow::Close() {
    if (running_) return false;
    message_.clear();
    display_.caption.clear();
    // Resets to the bar-only state so the next use starts from a neutral display.
    type_ = kWaitBarOnly;
    value_ = 0;
    total_ = 0;
    display_.barPosition = 0;
    display_.totalPosition = 0;
    Render();
    if (view_) view_->HideWindow();
    return true;
}

TWaitWindow& WaitWindow() {
    WaitWindowHolder& holder = Holder();
    if (!holder.window) holder.window = std::make_unique<TWaitWindow>();
    // After the window layer detaches its view, the next call asks the factory for a new one;
    // without a factory the model runs with no view.
    if (!holder.window->HasView() && holder.factory)
        holder.window->AttachView(holder.factory(*holder.window));
    return *holder.window;
}

void SetWaitViewFactory(WaitViewFactory factory) {
    Holder().factory = std::move(factory);
}

void StartWait(const std::string& message, bool cancellable, bool doNotShow) {
    WaitWindow().Start(message, kWaitBarOnly, doNotShow, false, cancellable);
}

void StartWaitFull(const std::string& message, int type, bool doNotShow, bool showTotal,
                   bool cancellable) {
    WaitWindow().Start(message, type, doNotShow, showTotal, cancellable);
}

void SetWaitInfo(const std::string& message) {
    WaitWindow().SetInfo(message);
}

void SetWaitProgress(double value) {
    WaitWindow().SetProgress(value);
}

void SetWaitTotal(double value) {
    WaitWindow().SetTotal(value);
}

void EndWait() {
    WaitWindow().End();
}

bool WaitRunning() {
    // Also false before any Start, and calling it creates the window.
    return WaitWindow().Running();
}

}  // namespace tavo
