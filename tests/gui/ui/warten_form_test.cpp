// The wait window on screen: its parts for each display type, the cancel button, the end.
#include "gui/ui/warten_form.h"

#include <memory>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/wait_window.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class WartenFormTest : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        AppInfo.ProgramTitle = "Zelvo Verbindomat - Setup";
        AppInfo.ProgramName = "tavosetup";
        AppInfo.LogToFile = true;
        AppInfo.LogFilePath = root_.At("run.log");
        InstallWaitWindow(owner_.get());
        ASSERT_NE(Form(), nullptr);
    }
    void TearDown() override {
        // A test that fails midway may leave a wait running; ending it first lets the window close
        // before its owner is destroyed.
        if (WaitRunning()) EndWait();
        owner_.reset();  // the wait window goes with its owner, before the application
        SetWaitViewFactory({});
        // Clearing the view factory and the foundation state keeps the next test from reaching the
        // destroyed window.
        test::ResetFoundationState();
    }
    // The wait window, created on first use as a child of the stand-in main window.
    TWartenForm* Form() {
        // WaitWindow creates the window on first use; the lookup then finds it by object name
        // among the owner's descendants.
        WaitWindow();
        return owner_->findChild<TWartenForm*>("TWartenForm");
    }

    test::TempRoot root_;
    std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
};

TEST_F(WartenFormTest, EachDisplayTypeShowsItsLabelAndBarText) {
    // Only the value and counter types show the label, as "42" and "42/1" after progress 42.
    // kWaitClearLabel hides the label but still puts text in the bar, and the bar-only type shows
    // neither.
    const struct {
        int type;
        bool labelVisible;
        bool barText;
        const char* label;  // after progress 42
    } cases[] = {
        {kWaitBarOnly, false, false, ""},
        {kWaitClearLabel, false, true, ""},
        {kWaitValueLabel, true, true, "42"},
        {kWaitCounterLabel, true, true, "42/1"},
    };
    for (const auto& c : cases) {
        // Each case starts and ends its own wait, so every start must reset label and bar from the
        // previous type.
        StartWaitFull("Daten werden geladen", c.type, false, false, false);
        SetWaitProgress(42);
        TWartenForm* form = Form();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible()) << c.type;
        EXPECT_EQ(form->Panel1()->text().toStdString(), "Daten werden geladen");
        EXPECT_EQ(form->subLabel()->isVisibleTo(form), c.labelVisible) << c.type;
        EXPECT_EQ(form->subLabel()->text().toStdString(), c.label) << c.type;
        EXPECT_EQ(form->balk()->isTextVisible(), c.barText) << c.type;
        EXPECT_EQ(form->balk()->value(), 42) << c.type;
        EXPECT_FALSE(form->cancelbtn()->isVisibleTo(form));
        EXPECT_FALSE(form->progressTotal()->isVisibleTo(form));
        // Without the cancel button and the total bar, the window keeps a fixed 352 by 123.
        EXPECT_EQ(form->size(), QSize(352, 123));
        EndWait();
        EXPECT_FALSE(form->isVisible()) << c.type;
    }
}

TEST_F(WartenFormTest, CancelButtonAndTotalBarForCancellableOperations) {
    // With the last two flags set, both the cancel button and the total bar appear, and the window
    // grows by 32 pixels to 155.
    StartWaitFull("Kopiere A & B", kWaitValueLabel, false, true, true);
    SetWaitProgress(60);
    SetWaitTotal(25);
    TWartenForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Panel1()->text().toStdString(), "Kopiere A & B");
    EXPECT_EQ(form->size(), QSize(352, 155));
    EXPECT_TRUE(form->progressTotal()->isVisibleTo(form));
    EXPECT_EQ(form->progressTotal()->value(), 25);
    // The total bar lines up with the progress bar by taking the same width.
    EXPECT_EQ(form->progressTotal()->width(), form->balk()->width());
    ASSERT_TRUE(form->cancelbtn()->isVisibleTo(form));
    // Here the ampersand marks the button's keyboard shortcut, whereas "A & B" in the info text is
    // shown as typed.
    EXPECT_EQ(form->cancelbtn()->text().toStdString(), "&Abbruch");
    // Nothing overlaps: the label below the bars, the button below the label.
    EXPECT_GE(form->subLabel()->y(), form->progressTotal()->geometry().bottom());
    EXPECT_GE(form->cancelbtn()->y(), form->subLabel()->geometry().bottom());
    EXPECT_LE(form->cancelbtn()->geometry().bottom(), form->height());
    SetWaitInfo("Kopiere C & D");
    EXPECT_EQ(form->Panel1()->text().toStdString(), "Kopiere C & D");
    QApplication::processEvents();
    form->grab().save(TAVO_TEST_OUTPUT_DIR "warten_form.png");

    // close returns false while the wait runs and the window stays up; once the cancel button has
    // ended the wait, closing succeeds.
    EXPECT_FALSE(form->close());  // refused while running
    EXPECT_TRUE(form->isVisible());
    form->cancelbtn()->click();
    EXPECT_FALSE(WaitRunning());
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WartenFormTest, AHiddenStartStaysHidden) {
    // The third argument starts the wait hidden, and progress updates do not show the window.
    StartWaitFull("still", kWaitBarOnly, true, false, false);
    SetWaitProgress(10);
    TWartenForm* form = Form();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    EndWait();
}

}  // namespace
}  // namespace tavo
