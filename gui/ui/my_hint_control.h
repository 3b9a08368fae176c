#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include "foundation/dialogs.h"

class QFrame;
class QLabel;
class QToolButton;

namespace tavo {

// The parts of a hint text: "bi_name" in front names a picture, a text before the first
// ":" is the keyword (else "Hinweis").
struct HintParts {
    std::string keyword = "Hinweis";
    std::string text;
    std::optional<tbild> picture;  // a known picture only
};
HintParts SplitHint(std::string text);

// Where the hint window goes for a mouse position: 15 right and 5 below the pointer, to the
// left or above it near the screen's right or bottom edge. A window still too high gets
// three quarters of the screen's height, one wider than the screen less 100 half its width.
QRect HintPlacement(QPoint mouse, QSize size, const QRect& screen);

class tMyHintControl;

// The hint window: keyword, line and text on a diagonal gradient.
class Tmyhintform : public QWidget {
  public:
    explicit Tmyhintform(tMyHintControl& control);

    QLabel* Keyword() const { return keyword_; }
    QFrame* Line() const { return line_; }
    QLabel* Textlabel() const { return textlabel_; }
    QToolButton* MoreButton() const { return moreButton_; }
    bool Hovered() const { return hovered_; }

    // Lays the window out for a hint text and shows it next to the mouse (where it is when
    // no mouse position is given).
    void ShowHintText(const std::string& hint, std::optional<QPoint> mouse);
    void SetHovered(bool hovered);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

  private:
    void Layout(const HintParts& parts);

    tMyHintControl& control_;
    QLabel* keyword_;
    QFrame* line_;
    QLabel* textlabel_;
    QToolButton* moreButton_;
    std::optional<tbild> picture_;
    bool hovered_ = false;
};

// The hint controller: takes over the application's hints while it exists and shows them
// in its own window after a short delay next to the mouse pointer.
class tMyHintControl : public QObject {
  public:
    using TMoreClickEvent = std::function<void(QObject* sender, const std::string& keyword)>;

    explicit tMyHintControl(QObject* owner);
    ~tMyHintControl() override;

    std::string MoreButtonHint;
    bool ShowHintOnHint = false;
    bool MoreButtonExist = false;
    QColor BackgroundColor;
    QColor BackgroundColorEnd = Qt::white;
    QColor TextColor = Qt::black;
    TMoreClickEvent OnMoreClick;
    std::function<void()> OnClose;

    static constexpr int kHintHidePause = 5000;  // ms, for hints without their own
    static constexpr int kTimerInterval = 200;
    static constexpr QPoint kOffset{15, 5};

    void HideHint();
    Tmyhintform* HintForm() const { return form_.get(); }
    QWidget* HintedControl() const { return control_; }
    bool HideTimerActive() const { return hideTimer_.isActive(); }
    bool PanelCloseTimerActive() const { return timerCanPanalClose_.isActive(); }

    // The mouse came over the hint window.
    void MouseOverWindow();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool ShowHintEvent(QWidget* widget, QPoint mouse);
    void ShowNow();
    void HideTimerTick();
    void PanelCloseTick();

    std::unique_ptr<Tmyhintform> form_;
    QTimer hideTimer_;
    QTimer timerbislos_;
    QTimer timerCanPanalClose_;
    int hideCount_ = 0;
    int hideTimeout_ = kHintHidePause;
    QPointer<QWidget> control_;
    QPoint lastMouse_{-1, -1};
    QPoint mouse_;
    std::string text_;
    std::string shownLast_;
};

}  // namespace tavo
