#pragma once

#include <string>

#include <QPlainTextEdit>

namespace tavo {

// A multi-line text field with captions; its own check asks for a shortest text.
class TMemo2 : public QPlainTextEdit {
  public:
    explicit TMemo2(QWidget* parent);

    std::string Text() const { return toPlainText().toStdString(); }
    void SetText(const std::string& text) { setPlainText(QString::fromStdString(text)); }
    int FehlerMinLength() const { return fehlerMinLength_; }
    void SetFehlerMinLength(int length) { fehlerMinLength_ = length; }
    const std::string& CapLinks() const { return capLinks_; }
    const std::string& CapOben() const { return capOben_; }
    void SetCapLinks(const std::string& caption) { capLinks_ = caption; }
    void SetCapOben(const std::string& caption) { capOben_ = caption; }

    // True when the text is at least FehlerMinLength characters long.
    bool Check() const;

  private:
    int fehlerMinLength_ = 0;
    std::string capLinks_, capOben_;
};

}  // namespace tavo
