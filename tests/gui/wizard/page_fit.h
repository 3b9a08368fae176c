/*
 * Checks, with gtest expectations that let the test run on, a page's layout after the fact: its
 * direct child widgets must fit its rectangle and keep apart, and every label or button anywhere
 * below it must be large enough for its text. Hidden widgets are left out of every check, and name
 * only labels the failure messages.
 */
#pragma once

// Whether a page shows all its texts: every control inside the page and apart from the others,
// every label and button large enough for its text.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace tavo::test {

inline void ExpectPageShowsItsTexts(QWidget* page, const std::string& name) {
    std::vector<QWidget*> placed;
    // Only direct children are compared for position; deeper controls are checked for size alone.
    for (QObject* child : page->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isHidden()) continue;
        EXPECT_TRUE(page->rect().contains(w->geometry()))
            << name << " " << w->objectName().toStdString() << " " << page->width() << "x"
            << page->height();
        // Each shown child is compared with every child placed before it, so each pair is checked
        // once: 4 children give 6 checks.
        for (QWidget* other : placed)
            EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                << name << ": " << w->objectName().toStdString() << " overlaps "
                << other->objectName().toStdString();
        placed.push_back(w);
    }
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // Empty labels and labels holding a pixmap are skipped, so only text labels are measured.
        if (label->isHidden() || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        // A wrapping label keeps its width, and only the height its text needs at that width is
        // compared; any other label must take its one-line size hint in both directions.
        const QSize need = label->wordWrap()
                               ? QSize(label->width(), label->heightForWidth(label->width()))
                               : label->sizeHint();
        EXPECT_LE(need.width(), label->width()) << name << ": " << label->text().toStdString();
        EXPECT_LE(need.height(), label->height()) << name << ": " << label->text().toStdString();
    }
    for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
        // Tool buttons are skipped, and for the rest only the width is compared, never the height.
        if (button->isHidden() || qobject_cast<QToolButton*>(button)) continue;
        EXPECT_LE(button->sizeHint().width(), button->width())
            << name << ": " << button->text().toStdString();
    }
}

}  // namespace tavo::test
