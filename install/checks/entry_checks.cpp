/*
 * Runs the checks made before the welcome page is left, in a fixed order: the setup's age, then
 * administrator rights, then the system version. Each check asks the user through AskUser. The
 * first answer other than Continue ends the chain and becomes the result. SetupIsOld reads the
 * setup's age from its version text and compares it with the current date-time.
 */
#include "install/checks/entry_checks.h"

#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/number_text.h"

namespace tavo {
namespace {

// Counted in days, because now and the encoded date are both date-times whose whole part is the
// day.
constexpr double kAgeLimitDays = 90;

// Answers of the warnings: 0 continues; the last button ends; anything else stays.
EntryCheckResult Warn(const std::string& text) {
    switch (AskUser(text, 0, "Trotzdem fortsetzen|a")) {
        case 0:
            return EntryCheckResult::Continue;
        case 1:
            return EntryCheckResult::End;
        default:
            return EntryCheckResult::KeepPage;
    }
}

EntryCheckResult CheckAge(const EntryEnvironment& e) {
    if (!SetupIsOld(e.setupVersion, e.now)) return EntryCheckResult::Continue;
    const int answer = AskUser(
        "Sie verwenden ein altes Installationsprogramm.\r\n"
        "Bitte laden Sie sich von unserer Homepage die neuste Version herunter.",
        0, "Trotzdem fortsetzen|bi_www auf neue Version prüfen|a");
    // Answer 0 continues and answer 2 ends the setup. Answer 1 opens the home page and keeps the
    // page open; without an openHomePage callback it only keeps the page open.
    if (answer == 0) return EntryCheckResult::Continue;
    if (answer == 2) return EntryCheckResult::End;
    if (answer == 1 && e.openHomePage) e.openHomePage();
    return EntryCheckResult::KeepPage;
}

}  // namespace

bool SetupIsOld(const std::string& setupVersion, double now) {
    // Example "2026.12 (Build 1)": the dot is at 4, so the year text is "2026" and rest is "12
    // (Build 1)". The month is read up to the blank as "12", and the date is 1 December 2026.
    const auto dot = setupVersion.find('.');
    const std::string rest = dot == std::string::npos ? "" : setupVersion.substr(dot + 1);
    const std::int64_t year = IntOf(setupVersion.substr(0, dot));
    const std::int64_t month = IntOf(rest.substr(0, rest.find(' ')));
    const std::int64_t first = encodedate2(year, month, 1);
    // Old only when the first of the month lies more than kAgeLimitDays before now. The month is
    // not checked for a range of 1 to 12 here.
    return static_cast<double>(first) < now - kAgeLimitDays;
}

EntryCheckResult RunEntryChecks(const EntryEnvironment& e) {
    EntryCheckResult result = CheckAge(e);
    if (result != EntryCheckResult::Continue) return result;
    if (!e.administrator) {
        result = Warn(
            "Sie sind nicht als Administrator angemeldet.\r\n"
            "Dieses kann zu Problemen bei der Installation führen.\r\n"
            "Sie sollten sich für die Installation erst als Administrator anmelden.");
        if (result != EntryCheckResult::Continue) return result;
    }
    // The version warning decides the result alone; when no warning is shown, result is still the
    // Continue from the age check.
    if (!e.newerThanVista)
        result = Warn(
            "Sie verwenden eine nicht unterstütze Windowsversion.\r\n"
            "Diese Windowsversion wird nicht supportet und kann zu unerwarteten Problemen "
            "führen.");
    return result;
}

}  // namespace tavo
