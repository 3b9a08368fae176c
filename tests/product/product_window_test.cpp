// The product's window as "/setup" leaves it, rendered offscreen for a look at the PNG.
#include "product/product_window.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(ProductWindow, ShowsTheWholeResultAndTheCloseButton) {
    const struct {
        const char* png;
        std::string result;
    } cases[] = {
        {"product_window_ok.png", "Datenbank \"wexa\" mit 4 Tabellen eingerichtet."},
        {"product_window_error.png",
         "Keine Verbindung zum Datenbankserver 127.0.0.1:3306 als tavo: Access denied for user "
         "'tavo'@'localhost' (using password: YES)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.png);
        QWidget window;
        BuildProductWindow(window, "Zelvo Verbindomat 2026.12 (Build 1)",
                           "Zelvo Verbindomat\nVersion 2026.12.0.1\nTeil 2 der Installation "
                           "(/setup)\n\n" +
                               c.result);
        window.show();
        window.adjustSize();
        const auto* label = window.findChild<QLabel*>("Info");
        const auto* close = window.findChild<QPushButton*>("closebtn");
        ASSERT_TRUE(label && close);
        EXPECT_EQ(close->text(), QString::fromUtf8("Schließen"));
        EXPECT_TRUE(label->text().endsWith(QString::fromStdString(c.result)));
        // Nothing cut off: the label gets the height its wrapped text needs.
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        EXPECT_LE(label->geometry().bottom(), close->geometry().top());
        EXPECT_TRUE(window.grab().save(QString(PNG_DIR "/") + c.png));
    }
}

}  // namespace
}  // namespace tavo
