#pragma once

#include <functional>
#include <string>

#include <QFrame>

namespace tavo {

// A frame of the component library. With its own check on, the page check asks its handler
// (a rule of the frame as a whole) and walks into its fields; with it off, the page check
// leaves the frame alone.
class TMyFrame : public QFrame {
  public:
    using CheckHandler = std::function<bool(std::string& error)>;  // true: fails, with text

    explicit TMyFrame(QWidget* parent) : QFrame(parent) {}

    bool CheckOn() const { return checkOn_; }
    void SetCheckOn(bool on) { checkOn_ = on; }
    void SetOnFrameCheck(CheckHandler handler) { onCheck_ = std::move(handler); }
    bool FrameFails(std::string& error) const { return onCheck_ && onCheck_(error); }

  private:
    bool checkOn_ = false;
    CheckHandler onCheck_;
};

}  // namespace tavo
