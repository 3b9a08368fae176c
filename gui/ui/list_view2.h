#pragma once

#include <functional>
#include <string>

#include <QTreeWidget>

namespace tavo {

// A list view with columns whose owner may check it: the handler answers true and leaves
// its text when the list is not as it must be.
class TListView2 : public QTreeWidget {
  public:
    using CheckHandler = std::function<bool(std::string& error)>;

    explicit TListView2(QWidget* parent);

    void SetOnCheck(CheckHandler handler) { onCheck_ = std::move(handler); }
    bool HasCheck() const { return static_cast<bool>(onCheck_); }
    // True and the handler's text when the list reports an error.
    bool ReportsError(std::string& error) const { return onCheck_ && onCheck_(error); }

  private:
    CheckHandler onCheck_;
};

}  // namespace tavo
