/*
 * Runs the removals the user chose, in a fixed order: the check that the product is closed, then
 * the database server, then the program, then the summary lines. The step list is the state these
 * calls share. Each removal adds its lines through AddStep, and AnyLineIn scans the active list
 * afterwards, so the result and the summary depend on every line it holds, not only on the return
 * values. A removal that returns false stops the run at once, and no summary is written.
 */
#include "removal/uninstall_run.h"

#include <algorithm>

#include "foundation/log.h"
#include "removal/program_removal.h"
#include "removal/server_removal.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// True when any line of the active step list has the given state; an empty list gives false.
bool AnyLineIn(std::int16_t state) {
    const auto& lines = ActiveStepList().Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const StepLine& line) { return line.state == state; });
}

}  // namespace

bool RunUninstall(const UninstallChoices& choices) {
    WriteLog("Starte Deinstallation", 1);
    // Asked before anything goes: a cancel then leaves the product with its database.
    if (SetupState.productFound && choices.removeProgram && !ProductClosedForRemoval()) {
        AddStep(
            "Konnte Software nicht deinstallieren. Überprüfen Sie Rechte und laufende "
            "Prozesse.",
            kStepError);
        WriteLog("Deinstallation abgebrochen", -1);
        return false;
    }
    if (SetupState.serverFound && choices.removeServer) {
        // False only when the account of kept databases could not be kept, with nothing removed.
        // The run then stops before the program is touched.
        if (RemoveDatabaseServer(SetupState.serverPath, choices.removeData)) {
            AddStep("MySQL deinstalliert", kStepOk);
        } else {
            AddStep(
                "Konnte MySQL nicht deinstallieren. Überprüfen Sie Rechte und laufende "
                "Prozesse.",
                kStepError);
            WriteLog("Deinstallation abgebrochen", -1);
            return false;
        }
    }
    if (SetupState.productFound && choices.removeProgram) {
        // Per its own code, false only when the user gives up in ProductClosedForRemoval.
        if (RemoveProgram()) {
            AddStep("Software deinstalliert", kStepOk);
        } else {
            AddStep(
                "Konnte Software nicht deinstallieren. Überprüfen Sie Rechte und laufende "
                "Prozesse.",
                kStepError);
            WriteLog("Deinstallation abgebrochen", -1);
            return false;
        }
    }
    // A removal can return true and still leave error lines, for example a kept uninstall entry.
    // Those lines make the run false, and no closing summary is added.
    if (AnyLineIn(kStepError)) {
        WriteLog("Deinstallation fehlerhaft", -1);
        return false;
    }
    // Open lines are things left behind rather than failures, so the run still returns true, with
    // a warning instead of the completion line.
    if (AnyLineIn(kStepOpen)) {
        AddStep("---", kStepNone);
        AddStep("Einige Dateien oder Ordner konnten nicht gelöscht werden.", kStepOpen);
        AddStep("Prüfen Sie das Protokoll.", kStepOpen);
    } else {
        AddStep("Deinstallation abgeschlossen", kStepOk);
        AddStep("---", kStepNone);
    }
    WriteLog("Deinstallation abgeschlossen", -1);
    return true;
}

}  // namespace tavo
