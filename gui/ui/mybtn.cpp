/*
 * Keeps a picture identifier shown as the icon and an error flag drawn as a red frame over the
 * normal button.
 */
#include "gui/ui/mybtn.h"

#include <QPainter>

#include "gui/ui/message_dlg_pictures.h"

namespace tavo {

Tmybtn::Tmybtn(QWidget* parent) : QPushButton(parent) {}

void Tmybtn::SetBild(tbild picture) {
    bild_ = picture;
    setIcon(PictureIcon(picture));
}

void Tmybtn::SetFehler(bool fehler) {
    // Only a real change triggers a repaint.
    if (fehler_ == fehler) return;
    fehler_ = fehler;
    update();
}

void Tmybtn::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!fehler_) return;
    QPainter painter(this);
    // A 2-pixel pen on a rect inset by 1 keeps the frame inside the button.
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

}  // namespace tavo
