#include "gui/views/step_list_view.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "gui/app/mainform.h"
#include "gui/ui/status_bar.h"
#include "setup/status_line.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

class StepListView : public testing::Test {
  protected:
    void SetUp() override { test::ResetFoundationState(); }
    void TearDown() override { SetActiveStepList(nullptr); }
};

TEST_F(StepListView, ShowsEveryLineWithItsMarkAndTheNewestInView) {
    TStepList list;
    SetActiveStepList(&list);
    TStepListView view(nullptr);
    view.resize(300, 120);
    view.Bind(list);
    view.show();
    for (int i = 0; i < 20; ++i) AddStep("Schritt " + std::to_string(i), kStepOpen);
    AddStepResult(false);
    ASSERT_EQ(view.topLevelItemCount(), 20);
    EXPECT_EQ(view.headerItem()->text(0), "Schritt");
    QTreeWidgetItem* last = view.topLevelItem(19);
    EXPECT_EQ(last->text(0), "Schritt 19 -> Fehler");
    EXPECT_EQ(last->data(0, Qt::UserRole).toInt(), kStepError);
    EXPECT_EQ(view.currentItem(), last);
    EXPECT_TRUE(view.visualItemRect(last).intersects(view.viewport()->rect()));
    EXPECT_FALSE(last->icon(0).isNull());
    EXPECT_EQ(TStepListView::MarkColour(kStepOk).green(), 160);
    EXPECT_FALSE(TStepListView::MarkColour(kStepNone).isValid());
    list.Clear();
    EXPECT_EQ(view.topLevelItemCount(), 0);
}

// Without colour (a colour-blind user, a grey screen) the three marks still differ: each wears
// its own sign.
TEST_F(StepListView, TheMarksDifferWithoutTheirColours) {
    const auto grey = [](std::int16_t state) {
        QImage image = TStepListView::MarkIcon(state).pixmap(16, 16).toImage();
        QImage shape(image.size(), QImage::Format_Grayscale8);
        // Light and dark parts of the mark, whatever the hue of its disc.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                const bool sign =
                    pixel.alpha() > 128 && (pixel.lightness() > 200 || pixel.lightness() < 40);
                shape.setPixel(x, y, sign ? 255 : 0);
            }
        return shape;
    };
    const QImage ok = grey(kStepOk), open = grey(kStepOpen), error = grey(kStepError);
    EXPECT_NE(ok, open);
    EXPECT_NE(ok, error);
    EXPECT_NE(open, error);
    for (const QImage* mark : {&ok, &open, &error}) {
        int signPixels = 0;
        for (int y = 0; y < mark->height(); ++y)
            for (int x = 0; x < mark->width(); ++x) signPixels += qGray(mark->pixel(x, y)) > 0;
        EXPECT_GE(signPixels, 5);
    }
    EXPECT_TRUE(TStepListView::MarkIcon(kStepNone).isNull());
}

// A screen reader reads each line with its state, which the mark only shows.
TEST_F(StepListView, EachLineReadsWithItsState) {
    TStepList list;
    SetActiveStepList(&list);
    TStepListView view(nullptr);
    view.Bind(list);
    const struct {
        std::int16_t state;
        const char* read;
    } cases[] = {
        {kStepOk, "Server entpacken, erledigt"},
        {kStepOpen, "Server entpacken, offen"},
        {kStepError, "Server entpacken, Fehler"},
        {kStepNone, "Server entpacken"},
    };
    for (const auto& c : cases) {
        list.Clear();
        AddStep("Server entpacken", c.state);
        EXPECT_EQ(view.model()->index(0, 0).data(Qt::AccessibleTextRole).toString().toStdString(),
                  c.read);
    }
}

TEST_F(StepListView, TheStatusPanelWarnsWhiteOnRed) {
    TMainform form;
    form.FormCreate();
    form.show();
    SetStatusText("Pfad %a fehlt|/opt/x", true);
    EXPECT_EQ(form.StatusBar()->PanelText(0), "Achtung: Pfad /opt/x fehlt");
    const QImage warned = form.grab().toImage();
    EXPECT_EQ(QColor(warned.pixel(300, 455)), QColor(Qt::red));
    SetStatusText("Bereit", false);
    EXPECT_EQ(form.StatusBar()->PanelText(0), "Bereit");
    const QImage plain = form.grab().toImage();
    EXPECT_NE(QColor(plain.pixel(300, 455)), QColor(Qt::red));
}

// A warning with a path wider than the panel wraps within the path: the bar grows by every
// line the path needs instead of cutting it off at the panel's edge.
TEST_F(StepListView, ALongPathInTheStatusPanelWrapsWithinIt) {
    TMainform form;
    form.FormCreate();
    form.show();
    const std::string path = "/opt/" + std::string(250, 'x');
    SetStatusText("Pfad %a fehlt|" + path, true);
    QApplication::processEvents();
    const TStatusBar& bar = *form.StatusBar();
    const QFontMetrics metrics(bar.font());
    const int pathLines =
        metrics.horizontalAdvance(QString::fromStdString(path)) / bar.PanelRect(0).width() + 1;
    EXPECT_GE(bar.height(), (pathLines + 1) * metrics.lineSpacing()) << bar.height();
    EXPECT_EQ(form.height() - bar.height(), 460 - kStatusBarHeight);  // the pages keep their size
}

// A line longer than the column wraps, at blanks and, for a path without any, where it must:
// the whole text stays visible in a taller row.
TEST_F(StepListView, ALongLineWrapsWithinTheColumnAndKeepsAllItsText) {
    TStepList list;
    SetActiveStepList(&list);
    TStepListView view(nullptr);
    view.resize(300, 200);
    view.Bind(list);
    view.show();
    AddStep("kurz", kStepOk);
    const std::string path = "/opt/Tavo/MYSQL/data/mysql/" + std::string(60, 'x') + ".frm";
    AddStep("gespeichert: " + path, kStepOk);
    QApplication::processEvents();
    const QRect shortRow = view.visualItemRect(view.topLevelItem(0));
    const QRect longRow = view.visualItemRect(view.topLevelItem(1));
    EXPECT_LE(longRow.right(), view.viewport()->width()) << "no horizontal scrolling";
    EXPECT_GE(longRow.height(), 3 * view.fontMetrics().height()) << "the path takes 3 lines";
    EXPECT_LT(shortRow.height(), 2 * view.fontMetrics().height());
    EXPECT_EQ(view.topLevelItem(1)->text(0).toStdString(), "gespeichert: " + path);
    view.grab().save(TAVO_TEST_OUTPUT_DIR "step_list_long_line.png");

    // A narrower column gives the rows new heights.
    view.resize(200, 200);
    QApplication::processEvents();
    EXPECT_GT(view.visualItemRect(view.topLevelItem(1)).height(), longRow.height());
}

// A status text longer than its panel wraps inside the designed panel: the bar and the window
// grow by the lines needed, the pages keep their size, and the red stays within the panel.
TEST_F(StepListView, ALongStatusTextWrapsWithinTheDesignedPanel) {
    // Showing the form runs the start-up checks: inside a private root.
    test::TempRoot root;
    test::UsePrivateTempDir(root);
    TMainform form;
    form.FormCreate();
    form.show();
    QApplication::processEvents();
    const int pagesHeight = form.Panel1()->height();
    SetStatusText(
        "Port %a ist auf diesem PC bereits belegt, hier läuft schon ein Datenbankserver. "
        "Wählen Sie \"Eine MySQL-Datenbank existiert bereits\"|3306",
        true);
    QApplication::processEvents();
    TStatusBar* bar = form.StatusBar();
    EXPECT_GT(bar->height(), 21);
    EXPECT_EQ(form.height(), 460 - 21 + bar->height());
    EXPECT_EQ(form.Panel1()->height(), pagesHeight);
    const QImage warned = form.grab().toImage();
    warned.save(TAVO_TEST_OUTPUT_DIR "status_line_long_warning.png");
    const int inside = form.height() - 4;
    EXPECT_EQ(QColor(warned.pixel(300, inside)), QColor(Qt::red));
    EXPECT_EQ(QColor(warned.pixel(505, form.height() - bar->height() + 4)), QColor(Qt::red));
    EXPECT_NE(QColor(warned.pixel(560, inside)), QColor(Qt::red)) << "beyond the panel";

    // A short text again: one line, the designed size.
    SetStatusText("Ok", false);
    QApplication::processEvents();
    EXPECT_EQ(bar->height(), 21);
    EXPECT_EQ(form.size(), QSize(600, 460));
}

}  // namespace
}  // namespace tavo
