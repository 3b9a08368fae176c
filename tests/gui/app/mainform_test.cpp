#include "gui/app/mainform.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/orderly_end.h"
#include "gui/ui/ui_style.h"
#include "gui/wizard/frame_inst.h"
#include "setup/setup_state.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class MainformTest : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        AppInfo.ProgramTitle = "Zelvo Verbindomat - Setup";
        // The start-up checks probe the temporary folder; two tests running at once must
        // not probe the same one.
        test::UsePrivateTempDir(root_);
    }
    void TearDown() override { test::ResetFoundationState(); }

    // Showing the form runs the start-up checks, which write to the registry and the
    // temporary folder: they stay inside a private root.
    test::TempRoot root_;
};

TEST_F(MainformTest, HasTheFixedClientAreaWithStatusBarAndPanel) {
    TMainform form;
    form.FormCreate();
    const auto* bar = form.findChild<TStatusBar*>("StatusBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->PanelText(0), "Ok");  // as designed, until the wizard shows its hint
    form.show();
    QApplication::processEvents();

    EXPECT_EQ(form.windowTitle().toStdString(), "Zelvo Verbindomat - Setup");
    EXPECT_EQ(form.size(), QSize(600, 460));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());  // a fixed border
    EXPECT_TRUE(SetupState.installMode);
    EXPECT_EQ(SetupState.stateOk, 147);
    EXPECT_EQ(SetupState.stateOpen, 148);
    EXPECT_EQ(SetupState.stateError, 149);

    EXPECT_EQ(bar->geometry(), QRect(0, 439, 600, 21));
    ASSERT_EQ(bar->PanelCount(), 1);
    const auto* panel = form.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 600, 439));
    EXPECT_EQ(Mainform, &form);
    // Install mode: the installation wizard fills Panel1 and greets on its first page.
    ASSERT_NE(form.FrameInst(), nullptr);
    EXPECT_EQ(form.FrameInst()->parentWidget(), panel);
    EXPECT_EQ(form.FrameInst()->geometry(), panel->rect());
    EXPECT_EQ(form.FrameInst()->ActivePage()->objectName(), "sheetWillkommen");
    EXPECT_EQ(bar->PanelText(0), "Bitte Klicken Sie auf \"Weiter\" vom fortzufahren.");
}

TEST_F(MainformTest, ScreenshotShowsTheWhiteFaceAndTheStatusBar) {
    SwitchUiStyleOn(Qt::white);
    TMainform form;
    form.FormCreate();
    form.show();
    form.FormShow();
    QApplication::processEvents();

    const QImage shot = form.grab().toImage();
    shot.save(TAVO_TEST_OUTPUT_DIR "mainform.png");  // in the build folder, for a look
    ASSERT_EQ(shot.size(), QSize(600, 460));
    EXPECT_EQ(QColor(shot.pixel(300, 200)), QColor(Qt::white));
    // The status bar's top edge is drawn at its first row.
    EXPECT_NE(QColor(shot.pixel(300, 439)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(300, 438)), QColor(Qt::white));
}

TEST_F(MainformTest, OrderlyEndClosesWithoutQuestion) {
    TMainform form;
    form.FormCreate();
    form.show();
    QApplication::processEvents();
    OrderlyEnd();
    QApplication::processEvents();
    EXPECT_TRUE(Terminating);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace tavo
