/*
 * Registers the database server as a service pointing at its own folder's program and settings,
 * hands the folders to the service and starts it, reporting each outcome as a step.
 */
#include "wizard/server_service.h"

#include "foundation/app_info.h"
#include "foundation/translate.h"
#include "foundation/wait.h"
#include "platform/names.h"
#include "platform/service_manager.h"
#include "services/dienst.h"
#include "shell/step_list.h"
#include "wizard/database_server_setup.h"

namespace tavo {
namespace {

// Pause before service-manager calls, scaled in tests like the other service waits.
constexpr std::int64_t kServiceWaitMs = 2000;

void WaitForServiceManager() {
    WaitMs(platform::ScaledServiceWait(kServiceWaitMs));
}

}  // namespace

std::string ServerProgram(const std::string& serverDir) {
    return serverDir + platform::ExecutableName("bin/mysqld");
}

std::string ServerServiceParameters(const std::string& serverDir) {
    // A path with a space is quoted whole, e.g. "\"--defaults-file=/opt/my db/my.ini\"".
    const std::string option = "--defaults-file=" + serverDir + "my.ini";
    // Quoted as a whole word, which both the supervisor and systemd take apart alike.
    return option.find(' ') != std::string::npos ? "\"" + option + "\"" : option;
}

void RegisterServerService(const std::string& serverDir) {
    AddStep("Installation der Datenbank als Dienst", kStepNone);
    TDienst service(kServerServiceName);
    // Without full manager access nothing else runs, not even a start.
    if (!service.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
        AddStep("Fehler: keine Rechte (%a)|" + service.LastErrorText, kStepError);
        return;
    }
    // Install runs only when the service cannot be opened; a failed install is reported and the
    // start is still tried.
    if (!service.Open()) {
        WaitForServiceManager();
        if (service.Install(ServerProgram(serverDir), ServerServiceParameters(serverDir), true,
                            false)) {
            AddStep("Dienst installiert", kStepOk);
            service.SetDescription("MySQL Datenbank für " + AppInfo.ProgramTitle);
        } else {
            AddStep("Fehler: %a|" + service.LastErrorText, kStepError);
        }
    }
    // Files unpacked again over an earlier installation belong to root until given back.
    GiveServerFolders(serverDir, kServerServiceName);
    WaitForServiceManager();
    AddStep("Es wird versucht die Datenbank zu starten...", kStepNone);
    if (service.Start())
        AddStepResult(true);
    else
        AddStep("+" + TranslateText("Fehler: %a|" + service.LastErrorText), kStepError);
}

}  // namespace tavo
