/*
 * Runs the checks that come before any wizard page, in a fixed order: registry write access,
 * access to the temporary folder, the running product, then in uninstall mode the restart from a
 * temporary copy. The first two failures are fatal stops with a German message. While the product
 * holds its lock, the user is asked again and again until it is closed or they choose to end. Each
 * way out that ends the program answers false, so the caller must not go on.
 */
#include "shell/startup_checks.h"

#include <string>

#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/dialogs.h"
#include "foundation/rights.h"
#include "platform/named_lock.h"
#include "shell/directory_access.h"
#include "shell/installed_product.h"
#include "shell/mainform.h"
#include "shell/setup_state.h"
#include "shell/stop_with_message.h"
#include "shell/temp_copy_restart.h"

namespace tavo {
namespace {

constexpr char kRegistryDenied[] =
    "Der Zugriff auf die Windows-Registry ist nicht erlaubt.\r\n"
    "Bitte überprüfen Sie Ihre Rechte. Für die Installation des Programms sind "
    "Administratorrechte erforderlich.";

std::string CloseProductQuestion() {
    const std::string& name = SetupState.shortName;
    // The product's short name fills %a as the value after "|", and it also appears directly in
    // the Autostart path.
    return "Bitte schliessen Sie das Programm %a, bevor Sie " +
           std::string(SetupState.installMode ? "das Setup" : "die Deinstallation") +
           " fortführen.\r\n"
           "Eventuell ist das Programmlogo noch in der Taskleiste sichtbar. "
           "Alternativ entfernen Sie zuerst den Link aus dem \r\n"
           "Windowsmenü Start-Programme-Autostart-" +
           name + " und starten danach den PC neu.|" + name;
}

// Asks until the product has been closed; false when the user chose to end.
bool ProductClosedOrEnd() {
    while (IsProductRunning()) {
        const int answer = AskUserTitled("Programme beenden", CloseProductQuestion(),
                                         kKindConfirmation, "wiederholen|beenden", bi_none);
        // Only answer 0 loops back to probe the lock again; any other answer ends the program in
        // order.
        if (answer != 0) {
            OrderlyEnd();
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsProductRunning() {
    // This only probes the lock by the product's name; it never acquires the lock.
    return platform::NamedLock::IsHeld(ProductLockName());
}

bool StartupChecks() {
    if (!TestRegistryWrite()) {
        StopWithMessage(kRegistryDenied, true);
        return false;
    }
    if (const std::string error = TestTempDirectoryAccess(AppInfo.TempDir); !error.empty()) {
        StopWithMessage("Fehler im temporären Verzeichnis " + AppInfo.TempDir + ": " + error, true);
        return false;
    }
    if (!ProductClosedOrEnd()) return false;
    // Once the copy has started, this run ends in order and answers false, so no wizard page
    // opens.
    if (!SetupState.installMode && HasSwitch("secondrun") && RestartFromTempCopy()) {
        OrderlyEnd();
        return false;
    }
    return true;
}

}  // namespace tavo
