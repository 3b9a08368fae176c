#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace tavo {

// The program's one wait window as a model: a message, a progress bar, an optional total
// bar, a counter label and an optional cancel button. The window layer draws it through a
// WaitWindowView; without a view (tests, unattended runs) the model runs alone.

// Display types: 0 bar only; 1 bar, the label cleared on updates; 2 bar and the value in
// the label; 3 the label shows value "/" counter and the bar value / max(counter, 1).
inline constexpr int kWaitBarOnly = 0;
inline constexpr int kWaitClearLabel = 1;
inline constexpr int kWaitValueLabel = 2;
inline constexpr int kWaitCounterLabel = 3;

inline constexpr int kWaitClientWidth = 352;
inline constexpr int kWaitHeightWithTotal = 155;
inline constexpr int kWaitHeightWithoutTotal = 123;

// What the window shows, as the model has formed it.
struct WaitDisplay {
    std::string caption = "Bitte warten...";  // "&&" shows one "&"
    int barPosition = 0;                      // 0 to 100
    bool barTextVisible = false;              // the bar's percentage text
    bool totalVisible = false;
    int totalPosition = 0;  // 0 to 100
    std::string subLabel;
    bool subLabelVisible = false;
    bool cancelVisible = false;
    int clientHeight = kWaitHeightWithoutTotal;
};

// The window layer's side: shows, hides and draws what the model says.
class WaitWindowView {
  public:
    virtual ~WaitWindowView() = default;
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual bool IsWindowVisible() const = 0;
    // Takes over the display and repaints at once.
    virtual void Render(const WaitDisplay& display) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
};

class TWaitWindow {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit TWaitWindow(Clock clock = std::chrono::steady_clock::now);

    // The view the model draws on; nullptr detaches it.
    void AttachView(WaitWindowView* view);

    void Start(const std::string& message, int type, bool doNotShow, bool showTotal,
               bool cancellable);
    void SetInfo(const std::string& message);
    void SetProgress(double value);
    void SetTotal(double value);
    void SetCounter(std::int64_t counter);
    void End();
    // The cancel button: the operation that polls Running() stops.
    void Cancel();
    // A request to close the window; refused (false) while the operation runs.
    bool Close();

    bool HasView() const { return view_ != nullptr; }
    bool Running() const { return running_; }
    int Type() const { return type_; }
    double Value() const { return value_; }
    double Total() const { return total_; }
    const std::string& Message() const { return message_; }
    const WaitDisplay& Display() const { return display_; }
    bool Visible() const;

  private:
    void ShowValue();
    void Render();
    // Repaints and lets messages run, at most every quarter of a second.
    void KeepAlive();

    Clock clock_;
    WaitWindowView* view_ = nullptr;
    WaitDisplay display_;
    std::string message_ = "Bitte warten...";
    bool running_ = false;
    bool busyCursor_ = false;
    int type_ = kWaitBarOnly;
    double value_ = 0;
    double total_ = 0;
    std::int64_t counter_ = 1;
    std::chrono::steady_clock::time_point started_{};
    std::chrono::steady_clock::time_point lastMessages_{};
};

// The one wait window, created on first use with the view the window layer's factory
// gives (the window layer owns the view and detaches it when the view goes; a new one is
// asked for at the next use).
TWaitWindow& WaitWindow();
using WaitViewFactory = std::function<WaitWindowView*(TWaitWindow&)>;
void SetWaitViewFactory(WaitViewFactory factory);

// The calls of long operations.
void StartWait(const std::string& message, bool cancellable, bool doNotShow);
void StartWaitFull(const std::string& message, int type, bool doNotShow, bool showTotal,
                   bool cancellable);
void SetWaitInfo(const std::string& message);
void SetWaitProgress(double value);
void SetWaitTotal(double value);
void EndWait();
// False once the user has cancelled (or the wait has ended).
bool WaitRunning();

}  // namespace tavo
