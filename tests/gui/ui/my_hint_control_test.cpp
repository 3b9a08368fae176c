// The library's hint window: its parts, its place beside the pointer, and its life on screen
// under a pointer moved by synthetic mouse events.
#include "gui/ui/my_hint_control.h"

#include <chrono>
#include <functional>
#include <thread>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dialogs_buttons.h"

namespace tavo {
namespace {

// Lets events run until the condition holds or the time is up; whether it holds.
bool RunUntil(const std::function<bool()>& condition, int milliseconds) {
    // Pumps events for up to 20 ms per pass and sleeps 5 ms between passes, so timers and pointer
    // moves get processed without a busy loop.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The condition is checked once more after the loop, so one that turns true on the last pass
    // still counts.
    return condition();
}

TEST(SplitHint, KeywordTextAndPicture) {
    // "bi_www+1" is looked up as a picture name of its own, separate from "bi_www".
    const auto www = PictureByName("bi_www");
    const auto wwwPlusOne = PictureByName("bi_www+1");
    ASSERT_TRUE(www);
    // Without a colon the keyword falls back to "Hinweis". With one, only the first colon splits
    // and the text keeps the space after it, so "Info: a:b" gives " a:b". A leading bi_ word is
    // removed from the text even when no picture of that name exists, and an ampersand stays as
    // typed.
    const struct {
        const char* hint;
        const char* keyword;
        const char* text;
        std::optional<tbild> picture;
    } cases[] = {
        {"Pfad wählen", "Hinweis", "Pfad wählen", std::nullopt},
        {"Weiter: Hiermit gehen Sie einen Schritt weiter", "Weiter",
         " Hiermit gehen Sie einen Schritt weiter", std::nullopt},
        {"bi_www Fernwartung starten", "Hinweis", "Fernwartung starten", www},
        {"bi_unbekannt Fernwartung starten", "Hinweis", "Fernwartung starten", std::nullopt},
        {"bi_www+1 Info: a:b", "Info", " a:b", wwwPlusOne},
        {"A & B", "Hinweis", "A & B", std::nullopt},
    };
    for (const auto& c : cases) {
        const HintParts parts = SplitHint(c.hint);
        EXPECT_EQ(parts.keyword, c.keyword) << c.hint;
        EXPECT_EQ(parts.text, c.text) << c.hint;
        EXPECT_EQ(parts.picture, c.picture) << c.hint;
    }
}

TEST(HintPlacement, BesideThePointerAndAwayFromTheEdges) {
    // A fixed 800 by 600 screen keeps the expected rectangles independent of the machine's
    // display.
    const QRect screen(0, 0, 800, 600);
    // The hint goes 15 right of and 5 below the pointer, so (100,100) gives (115,105). At x 700
    // its right end would be 915, past 800, so it moves to 700 - 15 - 200 = 485; at y 580 its
    // bottom would pass 600, so it rises to 580 - 5 - 50 = 525. A 700-wide hint at 25 ends at 725
    // and keeps its width, whereas 790 from 35 would end at 825.
    const struct {
        QPoint mouse;
        QSize size;
        QRect placed;
    } cases[] = {
        {{100, 100}, {200, 50}, {115, 105, 200, 50}},
        {{700, 100}, {200, 50}, {485, 105, 200, 50}},  // right edge: left of the pointer
        {{100, 580}, {200, 50}, {115, 525, 200, 50}},  // bottom edge: above the pointer
        {{20, 100}, {790, 50}, {35, 105, 400, 50}},    // too wide: half the screen
        {{100, 10}, {200, 700}, {115, 1, 200, 450}},   // too high: three quarters
        {{10, 100}, {700, 50}, {25, 105, 700, 50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HintPlacement(c.mouse, c.size, screen), c.placed)
            << c.mouse.x() << "," << c.mouse.y();
}

class HintControlTest : public testing::Test {
  protected:
    void SetUp() override {
        window_.setGeometry(100, 100, 300, 200);
        path_->setGeometry(20, 20, 120, 30);
        // One tooltip has no keyword and the other has "Weiter:" in front, so the tests see both
        // forms of hint.
        path_->setToolTip("Pfad wählen");
        weiter_->setGeometry(20, 80, 120, 30);
        weiter_->setToolTip("Weiter: Hiermit gehen Sie einen Schritt weiter");
        window_.show();
        // Processing events once maps the window, so Centre's mapToGlobal gives real screen points
        // before the pointer moves.
        QApplication::processEvents();
        QCursor::setPos(10, 10);  // away from every window
        QApplication::processEvents();
    }
    void TearDown() override { QCursor::setPos(10, 10); }

    // Global screen coordinates, as QCursor::setPos expects.
    QPoint Centre(QWidget* w) const { return w->mapToGlobal(w->rect().center()); }
    bool HintShown() const { return control_.HintForm()->isVisible(); }

    QWidget window_;
    QPushButton* path_ = new QPushButton("...", &window_);
    QPushButton* weiter_ = new QPushButton("Weiter", &window_);
    // Declared after the window, the control is built once the window and its buttons exist and is
    // destroyed before them.
    tMyHintControl control_{&window_};
};

TEST_F(HintControlTest, AppearsBesideThePointerWithKeywordAndText) {
    // The fixture has already constructed the control, so HideHint is set before any hint appears.
    EXPECT_TRUE(AppInfo.HideHint);  // other parts can close it
    const QPoint at = Centre(path_);
    QCursor::setPos(at);
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    Tmyhintform* form = control_.HintForm();
    EXPECT_EQ(form->Keyword()->text().toStdString(), "Hinweis");
    EXPECT_TRUE(form->Keyword()->font().bold());
    EXPECT_EQ(form->Textlabel()->text().toStdString(), "Pfad wählen");
    // The same offset of 15 and 5 as in the placement table.
    EXPECT_EQ(form->pos(), at + QPoint(15, 5));
    EXPECT_FALSE(form->MoreButton()->isVisible());  // the setup's settings: no ">>"
    EXPECT_FALSE(QToolTip::isVisible());            // the platform's tooltip stays away
    // Keyword above the line, the line above the text, all inside the window.
    EXPECT_LT(form->Keyword()->geometry().bottom(), form->Line()->y());
    EXPECT_LT(form->Line()->y(), form->Textlabel()->y());
    EXPECT_LE(form->Textlabel()->geometry().bottom(), form->height());
    EXPECT_EQ(form->Line()->height(), 1);
    form->grab().save(TAVO_TEST_OUTPUT_DIR "hint_window.png");

    // Another control's hint replaces it.
    QCursor::setPos(Centre(weiter_));
    // Waits on the keyword rather than on visibility, since the form stays shown and only its
    // content changes.
    ASSERT_TRUE(RunUntil([&] { return form->Keyword()->text() == "Weiter"; }, 3000));
    EXPECT_TRUE(HintShown());
    EXPECT_EQ(form->Textlabel()->text().toStdString(), " Hiermit gehen Sie einen Schritt weiter");
    form->grab().save(TAVO_TEST_OUTPUT_DIR "hint_window_keyword.png");
}

TEST_F(HintControlTest, ADisabledControlShowsItsHintThroughItsContainer) {
    // Even while the button is disabled, its hint still shows its text, and HintedControl names
    // the button, not the window.
    path_->setEnabled(false);
    QCursor::setPos(Centre(path_));
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    EXPECT_EQ(control_.HintForm()->Textlabel()->text().toStdString(), "Pfad wählen");
    EXPECT_EQ(control_.HintedControl(), path_);
}

TEST_F(HintControlTest, HidesWhenThePointerLeavesTheControl) {
    QCursor::setPos(Centre(path_));
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    QCursor::setPos(10, 10);
    EXPECT_TRUE(RunUntil([&] { return !HintShown(); }, 1000));
}

TEST_F(HintControlTest, HidesAfterItsTimeOutWhileThePointerRests) {
    // A 600 ms tooltip duration sets the hint's lifetime; the 2000 ms wait leaves room for it plus
    // event delays.
    path_->setToolTipDuration(600);
    QCursor::setPos(Centre(path_));
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    EXPECT_TRUE(control_.HideTimerActive());
    EXPECT_TRUE(RunUntil([&] { return !HintShown(); }, 2000));
    // The pointer is unchanged, so the hint was closed by its timer and not by the pointer
    // leaving.
    EXPECT_EQ(QCursor::pos(), Centre(path_));  // the pointer never left
}

TEST_F(HintControlTest, HideHintClosesAVisibleHint) {
    bool closed = false;
    control_.OnClose = [&] { closed = true; };
    QCursor::setPos(Centre(path_));
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    // The hide takes effect at once: visibility, OnClose and the stopped hide timer are checked
    // right after the call without running events.
    AppInfo.HideHint();
    EXPECT_FALSE(HintShown());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(control_.HideTimerActive());

    // A click on the text closes it as well.
    QCursor::setPos(Centre(weiter_));
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    QLabel* text = control_.HintForm()->Textlabel();
    // The press goes straight to the label at its local point 2,2 with the matching global point,
    // without moving the real pointer.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), text->mapToGlobal(QPointF(2, 2)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(text, &press);
    EXPECT_FALSE(HintShown());
}

TEST_F(HintControlTest, ALongHintIsWrappedToAThirdOfTheScreen) {
    std::string longText;
    // Forty copies of a 19-character phrase give 760 characters, far wider than a third of the
    // screen on one line.
    for (int i = 0; i < 40; ++i) longText += "Ein langer Hinweis ";
    path_->setToolTip(QString::fromStdString(longText));
    QCursor::setPos(Centre(path_));
    ASSERT_TRUE(RunUntil([&] { return HintShown(); }, 3000));
    const int third = QApplication::primaryScreen()->geometry().width() / 3;
    // One pixel of slack allows for rounding; a height over twice the keyword's shows the text
    // wrapped onto several lines.
    EXPECT_LE(control_.HintForm()->Textlabel()->width(), third + 1);
    EXPECT_GT(control_.HintForm()->Textlabel()->height(),
              2 * control_.HintForm()->Keyword()->height());
}

}  // namespace
}  // namespace tavo
