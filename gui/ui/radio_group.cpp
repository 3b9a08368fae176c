/*
 * Holds a vertical list of translated radio buttons, rebuilt by SetItems. The index is read from
 * and set on the buttons themselves. onClick_ fires for each entry the user turns on, but not
 * during SetItemIndex.
 */
#include "gui/ui/radio_group.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

#include "foundation/translate.h"

namespace tavo {

TRadioGroup2::TRadioGroup2(QWidget* parent) : QGroupBox(parent) {
    auto* layout = new QVBoxLayout(this);  // owned by the group
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);
}

void TRadioGroup2::SetCaption(const std::string& caption) {
    caption_ = caption;
    setTitle(QString::fromStdString(TranslateText(caption)));
}

void TRadioGroup2::SetItems(const std::vector<std::string>& items) {
    for (QRadioButton* button : buttons_)
        std::unique_ptr<QRadioButton>{button};  // the old entries go
    buttons_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(QString::fromStdString(TranslateText(items[i])), this);
        // The names run from 0, after the group's own name, so entries can be found by position.
        button->setObjectName(objectName() + "_" + QString::number(i));
        layout()->addWidget(button);
        // Every way an entry gets chosen counts: the mouse, the arrow keys and a screen
        // reader's toggle, which does not click.
        QObject::connect(button, &QRadioButton::toggled, this, [this](bool on) {
            // Turning an entry off also emits toggled, but only the entry turned on counts.
            if (on && !settingIndex_ && onClick_) onClick_();
        });
        buttons_.push_back(button);
    }
}

int TRadioGroup2::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return static_cast<int>(i);
    // -1 means that no entry is checked.
    return -1;
}

void TRadioGroup2::SetItemIndex(int index) {
    settingIndex_ = true;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Auto-exclusivity is lifted for each button so that setChecked(false) can uncheck it. An
        // index outside the range, such as -1, therefore leaves every entry unchecked.
        buttons_[i]->setAutoExclusive(false);
        buttons_[i]->setChecked(static_cast<int>(i) == index);
        buttons_[i]->setAutoExclusive(true);
    }
    settingIndex_ = false;
}

void TRadioGroup2::SetFehler(bool fehler) {
    fehler_ = fehler;
    // The red title marks the group; clearing the style sheet restores the normal colour.
    setStyleSheet(fehler ? "QGroupBox { color: #dc0000; }" : "");
}

}  // namespace tavo
