#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QGroupBox>

class QRadioButton;

namespace tavo {

// A group of exclusive choices with a caption; ItemIndex -1 when none is chosen. Its error
// flag asks the page check for a choice.
class TRadioGroup2 : public QGroupBox {
  public:
    explicit TRadioGroup2(QWidget* parent);

    void SetCaption(const std::string& caption);
    std::string Caption() const { return caption_; }
    void SetItems(const std::vector<std::string>& items);
    int ItemCount() const { return static_cast<int>(buttons_.size()); }
    QRadioButton* Item(int index) const { return buttons_.at(index); }
    int ItemIndex() const;
    void SetItemIndex(int index);
    bool Fehler() const { return fehler_; }
    void SetFehler(bool fehler);
    // Called when the user picks an entry.
    void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }

  private:
    std::string caption_;
    std::vector<QRadioButton*> buttons_;
    bool fehler_ = false;
    bool settingIndex_ = false;  // SetItemIndex chooses, not the user
    std::function<void()> onClick_;
};

}  // namespace tavo
