/*
 * Implements TEdit2, a line edit that checks its text on every change, draws a red frame when the
 * check fails and can carry caption labels and a button. Each textChanged, also from setText, runs
 * Check. Check tests the text against limits_ and, if that passes, lets the onCheck_ callback
 * report an error. Captions are sibling labels in the field's parent, so the move, resize, show,
 * hide and enabled handlers carry them along. The button is a child inside the right edge, with
 * the text margin kept clear for it.
 */
#include "gui/ui/edit2.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "foundation/translate.h"
#include "gui/ui/message_dlg_pictures.h"

namespace tavo {

TEdit2::TEdit2(QWidget* parent) : QLineEdit(parent) {
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { Check(); });
}

void TEdit2::SetNa_typ(Edit2_na kind) {
    limits_.Na_typ = kind;
    if (kind == Edit2_na::na_passwort) setEchoMode(QLineEdit::Password);
}

std::string TEdit2::Fehlertext() const {
    // A checked error comes first; without one, the text set by SetFehlertext is returned.
    return checkedError_.empty() ? designedError_ : checkedError_;
}

void TEdit2::SetFehlertext(const std::string& text) {
    designedError_ = text;
    Check();
}

void TEdit2::SetFehler(bool fehler) {
    // Repaints only on a real change of state.
    if (fehler_ == fehler) return;
    fehler_ = fehler;
    update();
}

void TEdit2::SetNumber(double value) {
    setText(QString::fromStdString(Edit2NumberText(value, limits_.Na_Stellen)));
    RegroupDigits();
}

double TEdit2::valr() const {
    return Edit2Valr(Text(), limits_.Na_typ, limits_.Na_Stellen);
}

long long TEdit2::val() const {
    return Edit2Val(Text());
}

std::string TEdit2::FieldName() const {
    // The left caption names the field in errors; without one, the top caption is used.
    return capLinks_.empty() ? capOben_ : capLinks_;
}

bool TEdit2::Check() {
    std::string error = CheckEdit2Text(Text(), limits_);
    if (error.empty()) {
        // The callback runs only when the built-in check passes and may fill error; its text is
        // kept without the field name.
        if (onCheck_) onCheck_(*this, error);
        checkedError_ = error;
        SetFehler(!error.empty());
    } else {
        checkedError_ = WithFieldName(error, FieldName());
        SetFehler(true);
    }
    update();
    // True when the field holds no error.
    return !fehler_;
}

void TEdit2::RegroupDigits() {
    if (!groupDigits_ || limits_.Na_typ != Edit2_na::na_zahl) return;
    bool ok = false;
    const double value = Edit2Valr(Text(), limits_.Na_typ, limits_.Na_Stellen, &ok);
    // Text that does not parse is left for the user to correct.
    if (!ok) return;
    const QString grouped = QString::fromStdString(Edit2NumberText(value, limits_.Na_Stellen));
    // setText clears the undo history, moves the cursor and raises textChanged and thus Check, so
    // it runs only when the grouped text differs.
    if (grouped != text()) setText(grouped);
}

void TEdit2::keyPressEvent(QKeyEvent* event) {
    // Alt with a letter is a mnemonic; one that matches none types nothing, as on the
    // original platform (AltGr, reported as a group switch, still types its characters).
    if (event->modifiers() & Qt::AltModifier) {
        // An ignored key press goes on to the parent widget instead of being typed.
        event->ignore();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit2::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Grouping is redone when the user leaves the field, not while typing.
    RegroupDigits();
}

QLabel* TEdit2::CaptionLabel(QLabel*& label, const char* suffix, const std::string& text) {
    // A label is made on first use, and only when the field has a parent; otherwise none is made
    // and null is returned.
    if (!label && parentWidget()) {
        label = new QLabel(parentWidget());  // owned by the field's parent, beside the field
        label->setObjectName(objectName() + suffix);
    }
    if (label) {
        label->setText(QString::fromStdString(TranslateText(text)));
        // An empty caption hides its label, and so does a field that is not visible to its parent.
        label->setVisible(!text.empty() && isVisibleTo(parentWidget()));
        // The caption names the field for a screen reader, as a linked label does.
        label->setBuddy(this);
        // Each caption setter overwrites the accessible name, so the caption set last names the
        // field.
        setAccessibleName(label->text().trimmed());
    }
    PlaceCaptions();
    return label;
}

void TEdit2::SetCapLinks(const std::string& caption) {
    capLinks_ = caption;
    CaptionLabel(labelLinks_, "_CapLinks", caption);
}

void TEdit2::SetCapOben(const std::string& caption) {
    capOben_ = caption;
    CaptionLabel(labelOben_, "_CapOben", caption);
}

void TEdit2::SetCapRechts(const std::string& caption) {
    capRechts_ = caption;
    CaptionLabel(labelRechts_, "_CapRechts", caption);
}

void TEdit2::PlaceCaptions() {
    const QRect g = geometry();
    if (labelOben_) {
        labelOben_->adjustSize();
        // Positions are in the parent's coordinates. The top caption sits 1 pixel above the field.
        // The side captions are centred on its height: field height 21 and label height 13 give
        // top + 4.
        labelOben_->move(g.left(), g.top() - labelOben_->height() - 1);
    }
    if (labelLinks_) {
        labelLinks_->adjustSize();
        labelLinks_->move(g.left() - labelLinks_->width() - 4,
                          g.top() + (g.height() - labelLinks_->height()) / 2);
    }
    if (labelRechts_) {
        labelRechts_->adjustSize();
        labelRechts_->move(g.right() + 5, g.top() + (g.height() - labelRechts_->height()) / 2);
    }
}

void TEdit2::SetButtonEnabled(bool enabled) {
    buttonEnabled_ = enabled;
    // The button is made once; disabling only hides it.
    if (enabled && !button_) {
        button_ = new QToolButton(this);  // owned by the field
        button_->setObjectName(objectName() + "Button");
        button_->setText("...");
        button_->setCursor(Qt::ArrowCursor);
        // Reached by Tab after its field, pressed with Space or Return.
        button_->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(button_, &QToolButton::clicked, this, [this] {
            if (onButtonClick_) onButtonClick_();
        });
    }
    if (button_) button_->setVisible(enabled);
    PlaceButton();
}

void TEdit2::SetImage(tbild picture) {
    SetButtonEnabled(true);
    const QIcon icon = PictureIcon(picture);
    // A picture without an icon leaves the button as it was, "..." or an earlier icon.
    if (!icon.isNull()) button_->setIcon(icon);
}

void TEdit2::SetHintButton(const std::string& hint) {
    SetButtonEnabled(true);
    button_->setToolTip(QString::fromStdString(TranslateText(hint)));
    // Read out by what it does, not as "...".
    button_->setAccessibleName(button_->toolTip());
}

void TEdit2::PlaceButton() {
    // Without a visible button the text uses the full width.
    if (!button_ || !buttonEnabled_) {
        setTextMargins(0, 0, 0, 0);
        return;
    }
    // A square 2 pixels inside the top and right edges. Height 22 gives side 18 at x = width - 20,
    // and a right margin of 20 keeps text from running under it.
    const int side = height() - 4;
    button_->setGeometry(width() - side - 2, 2, side, side);
    setTextMargins(0, 0, side + 2, 0);
}

void TEdit2::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!fehler_) return;
    QPainter painter(this);
    painter.setPen(QPen(QColor(220, 0, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void TEdit2::moveEvent(QMoveEvent* event) {
    QLineEdit::moveEvent(event);
    // The labels belong to the parent, so they do not move with the field by themselves.
    PlaceCaptions();
}

void TEdit2::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceCaptions();
    PlaceButton();
}

void TEdit2::showEvent(QShowEvent* event) {
    QLineEdit::showEvent(event);
    // Shows only captions that have text, undoing the hiding done by hideEvent.
    if (labelLinks_) labelLinks_->setVisible(!capLinks_.empty());
    if (labelOben_) labelOben_->setVisible(!capOben_.empty());
    if (labelRechts_) labelRechts_->setVisible(!capRechts_.empty());
    PlaceCaptions();
}

void TEdit2::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    // Only when the field itself was hidden, not its page: the captions go with it.
    if (isVisibleTo(parentWidget())) return;
    for (QLabel* label : {labelLinks_, labelOben_, labelRechts_})
        if (label) label->hide();
}

void TEdit2::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        for (QLabel* label : {labelLinks_, labelOben_, labelRechts_})
            if (label) label->setEnabled(isEnabled());
}

}  // namespace tavo
