#pragma once

#include <functional>
#include <string>

namespace tavo {

// The setup's version text gives its age: major number the year, minor number the month
// ("2026.12 (Build 1)"). It is old once the first of that month lies more than 90 days
// before now (a date-time). An unreadable version counts as old.
bool SetupIsOld(const std::string& setupVersion, double now);

enum class EntryCheckResult { Continue, KeepPage, End };

// What the checks look at, and how the home page is opened.
struct EntryEnvironment {
    std::string setupVersion;
    double now = 0;
    bool administrator = true;
    bool newerThanVista = true;
    std::function<void()> openHomePage;
};

// The checks before the welcome page is left: the setup's age, administrator rights and the
// system version. Each one only warns; the user continues, ends the setup or stays.
EntryCheckResult RunEntryChecks(const EntryEnvironment& environment);

}  // namespace tavo
