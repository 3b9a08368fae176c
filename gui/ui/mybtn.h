#pragma once

#include <QPushButton>

#include "foundation/dialogs.h"

namespace tavo {

// The component library's button: a picture from the library's list and an error mark that
// draws a red frame (a button whose action must still happen, like a pending check).
class Tmybtn : public QPushButton {
  public:
    explicit Tmybtn(QWidget* parent);

    tbild Bild() const { return bild_; }
    void SetBild(tbild picture);
    bool Fehler() const { return fehler_; }
    void SetFehler(bool fehler);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    tbild bild_ = bi_none;
    bool fehler_ = false;
};

}  // namespace tavo
