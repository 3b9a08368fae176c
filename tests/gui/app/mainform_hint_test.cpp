// The main window's hint controller and wait window: the hints of the pages' controls show
// in the library's hint window, and the wait window belongs to the main window.

#include <functional>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/wait_window.h"
#include "gui/app/mainform.h"
#include "gui/ui/my_hint_control.h"
#include "gui/ui/warten_form.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

bool RunUntil(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

TEST(MainformHint, PageHintsShowInTheHintWindowAndTheWaitWindowBelongsToTheForm) {
    test::TempRoot root;
    test::ResetFoundationState();
    // The start-up checks probe the temporary folder: one of the test's own.
    test::UsePrivateTempDir(root);
    AppInfo.ProgramTitle = "Zelvo Verbindomat - Setup";
    TMainform form;
    form.FormCreate();
    tMyHintControl* hints = form.HintControl();
    ASSERT_NE(hints, nullptr);
    EXPECT_EQ(hints->objectName(), "HintControl");
    EXPECT_FALSE(hints->ShowHintOnHint);
    EXPECT_FALSE(hints->MoreButtonExist);
    EXPECT_EQ(hints->TextColor, QColor(Qt::black));

    auto* weiter = new QPushButton("Weiter >", form.Panel1());
    weiter->setGeometry(400, 380, 100, 25);
    weiter->setToolTip("Hiermit gehen Sie einen Schritt weiter");
    form.move(0, 0);
    form.show();
    QApplication::processEvents();
    weiter->raise();  // above the wizard page that the shown form has placed
    QApplication::processEvents();
    QCursor::setPos(weiter->mapToGlobal(weiter->rect().center()));
    ASSERT_TRUE(RunUntil([&] { return hints->HintForm()->isVisible(); }, 3000));
    EXPECT_EQ(hints->HintForm()->Textlabel()->text(), "Hiermit gehen Sie einen Schritt weiter");
    EXPECT_FALSE(QToolTip::isVisible());
    QCursor::setPos(5, 5);
    hints->HideHint();

    StartWait("Bitte warten...", true, false);
    auto* wait = form.findChild<TWartenForm*>("TWartenForm");
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->isVisible());
    EndWait();
    EXPECT_FALSE(wait->isVisible());
    test::ResetFoundationState();
}

}  // namespace
}  // namespace tavo
