#pragma once

#include <functional>
#include <string>

#include <QLineEdit>

#include "foundation/dialogs.h"
#include "gui/ui/edit2_check.h"

class QLabel;
class QToolButton;

namespace tavo {

// The typed edit field of the component library: it checks its own text against its own
// limits, keeps an error flag and an error text, and carries its captions (left, above,
// right; placed beside the field, following it) and an optional button.
class TEdit2 : public QLineEdit {
  public:
    using CheckHandler = std::function<void(TEdit2& sender, std::string& error)>;

    explicit TEdit2(QWidget* parent);

    Edit2Limits Limits() const { return limits_; }
    Edit2_na Na_typ() const { return limits_.Na_typ; }
    void SetNa_typ(Edit2_na kind);
    void SetNa_Stellen(int decimals) { limits_.Na_Stellen = decimals; }
    void SetNa_Negativ(bool allowed) { limits_.Na_Negativ = allowed; }
    void SetMinWert(double value) { limits_.MinWert = value; }
    void SetMaxWert(double value) { limits_.MaxWert = value; }
    int MaxLength() const { return limits_.MaxLength; }
    void SetMaxLength(int length) { limits_.MaxLength = length; }
    int FehlerMinLength() const { return limits_.FehlerMinLength; }
    void SetFehlerMinLength(int length) { limits_.FehlerMinLength = length; }
    // Number fields: digits shown in groups ("3.306"); the value stays 3306.
    void SetGroupDigits(bool group) { groupDigits_ = group; }

    // The checked error text when there is one, else the designed one. Setting the designed
    // text runs the check.
    std::string Fehlertext() const;
    void SetFehlertext(const std::string& text);
    bool Fehler() const { return fehler_; }
    void SetFehler(bool fehler);

    std::string Text() const { return text().toStdString(); }
    void SetText(const std::string& text) { setText(QString::fromStdString(text)); }
    // A number field's content: the value written with the regional separators.
    void SetNumber(double value);
    double valr() const;
    long long val() const;

    const std::string& CapLinks() const { return capLinks_; }
    const std::string& CapOben() const { return capOben_; }
    const std::string& CapRechts() const { return capRechts_; }
    void SetCapLinks(const std::string& caption);
    void SetCapOben(const std::string& caption);
    void SetCapRechts(const std::string& caption);
    // The caption that names the field in its error texts: the left one, else the top one.
    std::string FieldName() const;

    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }

    // The optional button at the right end of the field.
    void SetButtonEnabled(bool enabled);
    bool ButtonEnabled() const { return buttonEnabled_; }
    void SetImage(tbild picture);
    void SetHintButton(const std::string& hint);
    void SetOnButtonClick(std::function<void()> handler) { onButtonClick_ = std::move(handler); }
    QToolButton* Button() const { return button_; }

    // Called after a check without error; a text it leaves marks the field as failing.
    void SetOnCheck(CheckHandler handler) { onCheck_ = std::move(handler); }

    // Checks the text; true when it passes.
    bool Check();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* CaptionLabel(QLabel*& label, const char* suffix, const std::string& text);
    void PlaceCaptions();
    void PlaceButton();
    void RegroupDigits();

    Edit2Limits limits_;
    bool groupDigits_ = false;
    bool fehler_ = false;
    std::string designedError_;
    std::string checkedError_;
    std::string capLinks_, capOben_, capRechts_;
    QLabel* labelLinks_ = nullptr;
    QLabel* labelOben_ = nullptr;
    QLabel* labelRechts_ = nullptr;
    QToolButton* button_ = nullptr;
    bool buttonEnabled_ = false;
    std::function<void()> onButtonClick_;
    CheckHandler onCheck_;
};

}  // namespace tavo
