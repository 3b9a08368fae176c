// The installation wizard with text half as large again as it was laid out for (a font DPI of
// 144, or a desktop font of 13.5 points from the platform theme; Qt reads either at its start, so
// the test runs itself again with it): the window grows with its text, stays inside the screen's
// available area and scrolls its pages where the screen is too small, and no page cuts a text off.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>

#include "foundation/app_info.h"
#include "gui/app/mainform.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/text_scale.h"
#include "gui/views/support_vnc.h"
#include "gui/wizard/frame_inst.h"
#include "payload/payload_frames.h"
#include "tests/gui/wizard/page_fit.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChild = "TAVO_LARGE_TEXT_RUN";

// Runs this test binary again with the environment of a larger text, which Qt reads only at
// its start.
void RunWithLargeText(const char* test,
                      const std::vector<std::pair<std::string, std::string>>& env) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(kChild, "1", 1);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        const std::string filter = std::string("--gtest_filter=LargeText.") + test;
        ::execl("/proc/self/exe", "large_text_test", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run with large text";
}

// The wizard and the support window with text half as large again as designed.
void ExpectTheWizardGrowsAndStaysOnTheScreen() {
    test::TempRoot root;
    test::ResetFoundationState();
    test::UseSetupStateOfThisBuild();
    AppInfo.ProgramFilesDir = root.At("opt/");
    AppInfo.TempDir = root.At("tmp/");
    SetPayloadSourceFile(TAVO_SETUP_FILE);
    fs::create_directories(root.At("tmp"));
    fs::permissions(root.At("tmp"), fs::perms::owner_all, fs::perm_options::replace);
    {
        TMainform form;
        ASSERT_NEAR(TextScale(form), 1.5, 0.05) << "the run's text is not half as large again";
        form.FormCreate();
        form.show();
        for (int i = 0; i < 10 && !form.FrameInst(); ++i) QApplication::processEvents();
        ASSERT_NE(form.FrameInst(), nullptr);
        TFrame_Inst& frame = *form.FrameInst();
        const FrameInstComponents& c = frame.Components();
        c.passwort->SetText("geheim12");

        const QRect area = form.screen()->availableGeometry();
        EXPECT_LE(form.width(), area.width());
        EXPECT_LE(form.height(), area.height());
        EXPECT_GE(form.y(), area.top());
        // 900 x 690 do not fit the 800 x 600 screen: the pages scroll, at their full size.
        const auto* scroll = form.findChild<QScrollArea*>("Panel1Scroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget(), form.Panel1());
        EXPECT_GE(form.Panel1()->height(), 600);
        EXPECT_GE(c.PageControl1->width(), 900);

        // The support window likewise: 1090 x 630 would run off the screen.
        ShowRemoteSupport();
        QApplication::processEvents();
        QWidget* support = RemoteSupportWindow();
        ASSERT_NE(support, nullptr);
        EXPECT_LE(support->width(), area.width());
        EXPECT_LE(support->height(), area.height());
        EXPECT_GE(support->y(), area.top());
        const auto* body = support->findChild<QWidget*>("SupportBody");
        ASSERT_NE(body, nullptr);
        EXPECT_GE(body->width(), 1090);
        support->close();
        QApplication::processEvents();

        for (QWidget* page :
             {c.sheetWillkommen, c.sheetLizenz, c.sheetMySQL, c.sheetLizenzSQL, c.sheetSoftware}) {
            frame.ShowPage(page);
            frame.UpdatePage();
            QApplication::processEvents();
            test::ExpectPageShowsItsTexts(page, page->objectName().toStdString());
        }
    }
    FreeDirDialog();
    SetPayloadSourceFile("");
}

TEST(LargeText, TheWizardGrowsWithItsTextAndStaysOnTheScreen) {
    if (!std::getenv(kChild))
        return RunWithLargeText("TheWizardGrowsWithItsTextAndStaysOnTheScreen",
                                {{"QT_FONT_DPI", "144"}, {"QT_ENABLE_HIGHDPI_SCALING", "0"}});
    ExpectTheWizardGrowsAndStaysOnTheScreen();
}

// The desktop's font set larger in qt6ct (13.5 points against the usual 9) grows the text alike.
TEST(LargeText, TheWizardFollowsTheDesktopFontOfThePlatformTheme) {
    if (!std::getenv(kChild)) {
        test::TempRoot settings;
        const std::string folder = settings.At("config/qt6ct");
        fs::create_directories(folder);
        test::WriteFile(folder + "/qt6ct.conf",
                        "[Fonts]\ngeneral=\"DejaVu Sans,13.5,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\"\n");
        return RunWithLargeText(
            "TheWizardFollowsTheDesktopFontOfThePlatformTheme",
            {{"QT_QPA_PLATFORMTHEME", "qt6ct"}, {"XDG_CONFIG_HOME", settings.At("config")}});
    }
    ASSERT_NEAR(ThemeTextFactor(), 1.5, 0.01) << "qt6ct did not give its font";
    ExpectTheWizardGrowsAndStaysOnTheScreen();
}

}  // namespace
}  // namespace tavo
