/*
 * Runs the start checks of the setup and of the removal in a fixed order: registry write access,
 * the temporary folder, the running product and, for a removal, the restart from a temporary copy.
 * Each failed check stops with a fatal German message through StopWithMessage and returns false.
 * The user's choice to end, and the restart, end the run through OrderlyEnd. The registry texts
 * carry the hive file or the reason as the %a value after "|".
 */
#include "setup/startup_checks.h"

#include <cerrno>
#include <string>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/orderly_end.h"
#include "foundation/rights.h"
#include "foundation/translate.h"
#include "platform/mounts.h"
#include "platform/named_lock.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "setup/directory_access.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/stop_with_message.h"
#include "setup/temp_copy_restart.h"

namespace tavo {
namespace {

constexpr char kRegistryDenied[] =
    "Der Zugriff auf die Einstellungsdatenbank des Systems ist nicht erlaubt.\r\n"
    "Bitte überprüfen Sie Ihre Rechte. Für die Installation des Programms sind "
    "Administratorrechte erforderlich.";

constexpr char kRegistryDiskFull[] =
    "Die Registry kann nicht geschrieben werden: Der Datenträger mit der Datei %a ist voll.\r\n"
    "Bitte schaffen Sie Platz auf dem Datenträger und starten Sie das Setup erneut.";

constexpr char kRegistryDamaged[] =
    "Die Registry-Datei %a ist beschädigt oder gehört nicht zu diesem System.\r\n"
    "Sie wurde nicht verändert. Bitte lassen Sie sie von Ihrem Administrator prüfen oder "
    "aus einer Sicherung wiederherstellen.";

constexpr char kRegistryOther[] = "Die Registry kann nicht geschrieben werden.\r\nGrund: %a";

// The stop that names what failed; the store's own reason goes to the log.
std::string RegistryStopText(const RegistryWriteProblem& problem) {
    // The reason is logged here because the NoRights text carries no value and the other texts may
    // not show it.
    WriteLog("Registry-Prüfung fehlgeschlagen: " + problem.reason);
    switch (problem.kind) {
        case platform::RegFailure::NoRights:
            // NoRights has no "|" value; MissingRightsText returns this same text.
            return kRegistryDenied;
        case platform::RegFailure::DiskFull:
            return std::string(kRegistryDiskFull) + "|" + MessageValue(problem.file);
        case platform::RegFailure::Damaged:
            return std::string(kRegistryDamaged) + "|" + MessageValue(problem.file);
        default:
            return std::string(kRegistryOther) + "|" + MessageValue(problem.reason);
    }
}

// The removal's checks: a read-only file system under the registry is named as such (no
// right of anyone's is missing then), any other reason as for the installation.
bool RemovalCanWrite() {
    // The hive's file system is checked before the registry reach, so a read-only mount gets its
    // own message instead of the generic one.
    const std::string hive = platform::RegistryFileFor(platform::RegHive::LocalMachine);
    if (platform::ReadOnlyFileSystem(hive)) {
        // The text built from EROFS and the hive path names the read-only file system, followed by
        // why the removal cannot go on.
        StopWithMessage(platform::DiskFailureText(EROFS, hive) +
                            "\r\nDie Deinstallation kann nichts löschen, solange es nur "
                            "gelesen werden kann.",
                        true);
        return false;
    }
    // The removal only tests that the registry can be reached, not a trial write.
    if (RegistryWriteProblem problem; !TestRegistryReach(&problem)) {
        StopWithMessage(RegistryStopText(problem), true);
        return false;
    }
    return true;
}

std::string CloseProductQuestion() {
    const std::string& name = SetupState.shortName;
    // Example: with installMode false and shortName "Tavo", the text asks to close Tavo "bevor Sie
    // die Deinstallation fortführen".
    return "Bitte schliessen Sie das Programm %a, bevor Sie " +
           std::string(SetupState.installMode ? "das Setup" : "die Deinstallation") +
           " fortführen.\r\n"
           "Eventuell ist das Programmsymbol noch in der Leiste des Desktops sichtbar.\r\n"
           "Alternativ entfernen Sie zuerst den Eintrag " +
           SetupState.longName +
           " aus dem Autostart des Desktops (Einstellungen der Sitzung) und starten danach den "
           "PC neu.|" +
           name;
}

// Asks until the product has been closed; false when the user chose to end.
bool ProductClosedOrEnd() {
    // The user is asked again each time the product still runs; Terminating ends the loop without
    // another question.
    while (!Terminating && IsProductRunning()) {
        const int answer = AskUserTitled("Programme beenden", CloseProductQuestion(),
                                         kKindConfirmation, "wiederholen|beenden", bi_none);
        // Answer 0 is the first button, "wiederholen"; any other answer, or a termination during
        // the dialog, ends the run.
        if (answer != 0 || Terminating) {
            OrderlyEnd();
            return false;
        }
    }
    // When the loop ended through Terminating, false is returned without OrderlyEnd.
    return !Terminating;
}

}  // namespace

std::string MissingRightsText() {
    return kRegistryDenied;
}

bool IsProductRunning() {
    // The product counts as running while anyone holds its named lock in the shared place.
    return platform::NamedLock::IsHeld(ProductLockName(), platform::LockPlace::Shared);
}

bool StartupChecks() {
    // A removal frees space: it writes nothing before it deletes, so it needs neither a write
    // probe of the registry nor one of the temporary folder (its log waits in memory).
    if (!SetupState.installMode) {
        if (!RemovalCanWrite()) return false;
    } else if (RegistryWriteProblem problem; !TestRegistryWrite(&problem)) {
        StopWithMessage(RegistryStopText(problem), true);
        return false;
    }
    // An installation tests access to the temporary folder, while a removal only asks what is
    // wrong with it, in line with its rule of writing nothing first.
    if (const std::string error = SetupState.installMode ? TestTempDirectoryAccess(AppInfo.TempDir)
                                                         : TempDirectoryProblem(AppInfo.TempDir);
        !error.empty()) {
        StopWithMessage("Fehler im temporären Verzeichnis " + AppInfo.TempDir + ": " + error, true);
        return false;
    }
    // The product is checked after the write checks, so the user is not asked to close it when the
    // run would stop anyway.
    if (!ProductClosedOrEnd()) return false;
    // For a removal started with the switch secondrun, a successful RestartFromTempCopy ends this
    // process orderly; false then means the run ends, not that a check failed.
    if (!SetupState.installMode && HasSwitch("secondrun") && RestartFromTempCopy()) {
        OrderlyEnd();
        return false;
    }
    return true;
}

}  // namespace tavo
