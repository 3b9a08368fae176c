// Every text of the installation wizard reads on its background, on the usual palette and on
// a dark and a high-contrast one: a fixed background brings its text colour along.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "foundation/app_info.h"
#include "gui/app/mainform.h"
#include "gui/ui/dir_dialog.h"
#include "gui/ui/readable_colours.h"
#include "gui/ui/ui_style.h"
#include "gui/wizard/frame_inst.h"
#include "payload/payload_frames.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Starts from the style's standard palette and replaces the colours in the active and inactive
// groups only, so disabled widgets keep the standard colours; buttons share the window colours,
// tooltips share the base colours, and links get the same light blue in every palette.
QPalette Palette(const QColor& window, const QColor& text, const QColor& base,
                 const QColor& baseText) {
    QPalette palette = QApplication::style()->standardPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::Text, baseText);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, baseText);
        palette.setColor(group, QPalette::Link, QColor(0x40, 0xc0, 0xff));
    }
    return palette;
}

// What a widget's text is drawn on: the nearest ancestor that fills its background.
QColor Background(const QWidget* widget) {
    // Walks up from the widget itself; a window counts as filling its background even with
    // autoFillBackground off, and the colour comes from that ancestor's own palette and background
    // role.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->autoFillBackground() || w->isWindow())
            return w->palette().color(w->backgroundRole());
    // An invalid colour comes back when the walk finds nothing, as for a null widget.
    return {};
}

// Parameterised by the palette's name; each instance builds a fresh main window under that
// palette.
class ReadablePages : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // The application palette is saved before SetUp or the test changes it, so TearDown
        // restores it for later tests whichever palette a case set.
        saved_ = QApplication::palette();
        SwitchUiStyleOn(Qt::white);  // the component library's face, as the program sets it
        test::ResetFoundationState();
        test::UseSetupStateOfThisBuild();
        AppInfo.ProgramFilesDir = root_.At("opt/");
        AppInfo.TempDir = root_.At("tmp/");
        SetPayloadSourceFile(TAVO_SETUP_FILE);
        fs::create_directories(root_.At("tmp"));
        // The temporary folder's permissions are replaced, not added to, leaving owner access
        // only.
        fs::permissions(root_.At("tmp"), fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        // The window is destroyed first, before the directory dialog is freed, the payload source
        // cleared and the palette put back.
        form_.reset();
        FreeDirDialog();
        SetPayloadSourceFile("");
        QApplication::setPalette(saved_);
    }

    // Each shown text of the window against what it is drawn on.
    void ExpectReadable(const std::string& page) {
        for (const QLabel* label : form_->findChildren<QLabel*>()) {
            // Visibility is judged relative to the window, so labels on pages not shown are
            // skipped; each page is measured when it is the one shown.
            if (!label->isVisibleTo(form_.get()) || label->text().isEmpty()) continue;
            const QColor text = label->palette().color(label->foregroundRole());
            EXPECT_GE(ContrastRatio(text, Background(label)), kReadableContrast)
                << GetParam() << " " << page << " " << label->objectName().toStdString() << " \""
                << label->text().toStdString() << "\" " << text.name().toStdString() << " on "
                << Background(label).name().toStdString();
        }
        for (const QAbstractButton* box : form_->findChildren<QAbstractButton*>()) {
            if (!box->isVisibleTo(form_.get()) || box->text().isEmpty() || !box->isEnabled())
                continue;
            // Push and tool buttons are skipped; the remaining buttons are measured by their
            // WindowText colour, and disabled ones are left out.
            if (box->inherits("QPushButton") || box->inherits("QToolButton")) continue;
            const QColor text = box->palette().color(QPalette::WindowText);
            EXPECT_GE(ContrastRatio(text, Background(box)), kReadableContrast)
                << GetParam() << " " << page << " " << box->text().toStdString();
        }
        // The status line is checked on every page, whether or not it holds text.
        const TStatusBar* bar = form_->StatusBar();
        EXPECT_GE(ContrastRatio(bar->palette().color(QPalette::WindowText), Background(bar)),
                  kReadableContrast)
            << GetParam() << " status line";
    }

    test::TempRoot root_;
    std::unique_ptr<TMainform> form_;
    QPalette saved_;
};

TEST_P(ReadablePages, EveryTextOfEveryPageReadsOnItsBackground) {
    const std::string name = GetParam();
    // "hell" sets no palette and so runs on the palette SwitchUiStyleOn left; "dunkel" uses a dark
    // grey window with white text, "kontrast" black with white and yellow text.
    if (name == "dunkel")
        QApplication::setPalette(Palette(QColor(0x30, 0x2f, 0x2e), Qt::white,
                                         QColor(0x22, 0x20, 0x20), QColor(0xf0, 0xf0, 0xf0)));
    else if (name == "kontrast")
        QApplication::setPalette(Palette(Qt::black, Qt::white, Qt::black, Qt::yellow));
    form_ = std::make_unique<TMainform>();
    form_->FormCreate();
    form_->show();
    // The installation frame can appear only after queued events run, so up to ten rounds are
    // allowed before the assertion ends the case.
    for (int i = 0; i < 10 && !form_->FrameInst(); ++i) QApplication::processEvents();
    ASSERT_NE(form_->FrameInst(), nullptr);
    TFrame_Inst& frame = *form_->FrameInst();
    const FrameInstComponents& c = frame.Components();
    for (QWidget* page : {c.sheetWillkommen, c.sheetLizenz, c.sheetMySQL, c.sheetLizenzSQL,
                          c.sheetSoftware, c.sheetInstall, c.sheetExists}) {
        frame.ShowPage(page);
        QApplication::processEvents();
        ExpectReadable(page->objectName().toStdString());
    }
}

// The three values give three instances of the one test, each under its own palette.
INSTANTIATE_TEST_SUITE_P(Palettes, ReadablePages, testing::Values("hell", "dunkel", "kontrast"));

}  // namespace
}  // namespace tavo
