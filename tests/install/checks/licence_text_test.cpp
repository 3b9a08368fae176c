/*
 * Checks LicenceMemoText against the memo text it should give: one small agreement traced through
 * its headings, paragraphs and end mark, then a table of short inputs without headings.
 */
#include "install/checks/licence_text.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(LicenceMemoText, GivesTheMemoTextOfASmallAgreement) {
    const std::string html =
        "<html>\r\n<head><title>body> im Titel</title></head>\r\n<body>\r\n"
        "<h2>Lizenz &quot;Tavo&quot;</h2>\r\n"
        "<p>Erster Absatz\r\nin zwei Zeilen.</p>\r\n"
        "<h3>§ 1 Gegenstand$hoch$</h3>\r\n"
        "<p>Zweiter Absatz. Fehler melden</p>\r\n"
        "<h4>Klein</h4><hr>\r\n"
        "<p>Ohne Ende\r\n$ende$\r\n<p>Nicht gezeigt</p>\r\n</body></html>\r\n";
    // In the expected text each h2 and h3 heading is followed by this dash line, while the h4
    // heading gets sixty equals signs with no line break before them.
    const std::string dashes = "- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - ";
    const std::string expected =
        // The first "body>" is the one in the title: what follows it is kept.
        "im Titel</title></head>\r\n<body>\r\n"
        "Lizenz \"Tavo\"\r\n" +
        dashes +
        "\r\n"
        "Erster Absatz in zwei Zeilen.\r\n"
        "§ 1 Gegenstand\r\n" +
        dashes +
        "\r\n"
        "Zweiter Absatz.\r\n"
        "Klein" +
        std::string(60, '=') +
        "\r\n"
        "Ohne Ende";
    EXPECT_EQ(LicenceMemoText(html), expected);
}

TEST(LicenceMemoText, TextWithoutMarksComesBackTrimmed) {
    const struct {
        const char* html;
        const char* memo;
    } cases[] = {
        {"", ""},
        {"  nur Text  ", "nur Text"},
        {"<body><p>offen", "offen"},
        {"<body>vor$ende$nach", "vor"},
        {"<body><p>a</p><p>b</p>", "ab"},
    };
    // The input HTML goes into the failure message, so a failing row names its case.
    for (const auto& c : cases) EXPECT_EQ(LicenceMemoText(c.html), c.memo) << c.html;
}

}  // namespace
}  // namespace tavo
