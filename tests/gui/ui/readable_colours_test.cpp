/*
 * Checks that ReadableOn returns the wanted colour when it contrasts enough with the background
 * and the fallback otherwise. It also checks that ContrastRatio spans 1 for equal colours to 21
 * for black on white. The two grey cases, at 4.54 and 4.48, place the cut-off between them.
 */
#include "gui/ui/readable_colours.h"

#include <gtest/gtest.h>

namespace tavo {
namespace {

TEST(ReadableOn, KeepsAColourWhereItReadsAndGivesWayWhereItDoesNot) {
    const struct {
        QColor wanted, background, fallback, expected;
    } cases[] = {
        {Qt::black, Qt::white, Qt::red, Qt::black},  // 21 : 1
        {QColor(0x1a, 0x2f, 0x7a), Qt::white, Qt::red, QColor(0x1a, 0x2f, 0x7a)},
        {Qt::white, Qt::white, Qt::black, Qt::black},  // white on white
        {QColor(0x1a, 0x2f, 0x7a), QColor(0x22, 0x20, 0x20), Qt::white, Qt::white},
        {Qt::blue, QColor(0x30, 0x2f, 0x2e), Qt::cyan, Qt::cyan},
        {QColor(0x76, 0x76, 0x76), Qt::white, Qt::black, QColor(0x76, 0x76, 0x76)},  // 4.54
        {QColor(0x77, 0x77, 0x77), Qt::white, Qt::black, Qt::black},                 // 4.48
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadableOn(c.wanted, c.background, c.fallback), c.expected)
            << c.wanted.name().toStdString() << " on " << c.background.name().toStdString();
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
}

}  // namespace
}  // namespace tavo
