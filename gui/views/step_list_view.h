#pragma once

#include <QTreeWidget>

#include "setup/step_list.h"

namespace tavo {

// The list view of a step list: one word-wrapped column "Schritt", a mark by state (a green
// disc with a tick, a yellow one with three dots, a red one with a cross), the newest line selected
// and in view, repainted at once after a change (the installation runs without returning to the
// message loop).
class TStepListView : public QTreeWidget {
  public:
    explicit TStepListView(QWidget* parent);
    ~TStepListView() override;

    // Shows the list and follows its changes until the view goes.
    void Bind(TStepList& list);
    void Refresh();

    // The colour of a state's mark; invalid for the state without mark.
    static QColor MarkColour(std::int16_t state);
    // The mark itself, its colour and its sign; empty for the state without mark.
    static QIcon MarkIcon(std::int16_t state);
    // The state in a word for a screen reader ("erledigt", "offen", "Fehler"); empty for none.
    static QString StateWord(std::int16_t state);

  private:
    TStepList* list_ = nullptr;
};

}  // namespace tavo
