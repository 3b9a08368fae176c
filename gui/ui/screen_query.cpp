/*
 * Lets the startup report read the display: InstallScreenQuery hands DisplayFacts to
 * SetScreenQuery, and each call returns the primary screen's size, depth and rounded refresh rate,
 * plus the size of every screen.
 */
#include "gui/ui/screen_query.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "foundation/startup_report.h"

namespace tavo {
namespace {

std::optional<ScreenFacts> DisplayFacts() {
    // Without a QGuiApplication no screen can be asked, so no facts are given.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return std::nullopt;
    ScreenFacts facts;
    facts.width = primary->geometry().width();
    facts.height = primary->geometry().height();
    facts.depth = primary->depth();
    facts.refreshHz = static_cast<int>(std::lround(primary->refreshRate()));
    for (const QScreen* screen : QGuiApplication::screens())
        facts.monitors.emplace_back(screen->geometry().width(), screen->geometry().height());
    return facts;
}

}  // namespace

void InstallScreenQuery() {
    SetScreenQuery(DisplayFacts);
}

}  // namespace tavo
