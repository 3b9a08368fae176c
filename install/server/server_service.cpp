#include "install/server/server_service.h"

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "foundation/translate.h"
#include "install/server/database_server_setup.h"
#include "platform/identity.h"
#include "platform/names.h"
#include "platform/service_account.h"
#include "platform/service_manager.h"
#include "platform/service_record.h"
#include "services/dienst.h"
#include "services/service_wait.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// The waits that gave the service manager time to settle, now bounds of polls.
constexpr std::int64_t kServiceWaitMs = 2000;

// The account the record must name: the service account for a setup run as root, the
// setup's own account otherwise.
std::string WantedAccount() {
    return platform::IsAdministrator() ? platform::ServiceAccountName() : std::string();
}

bool Registered(const std::string& name) {
    TDienst probe(name);
    return probe.Open();
}

bool Gone(const std::string& name) {
    TDienst probe(name);
    return !probe.Open() && probe.LastErrorCode == platform::kErrorDoesNotExist;
}

void StartError(TDienst& service) {
    AddStep("+" + TranslateText("Fehler: %a|" + service.GermanLastError()), kStepError);
}

// Removes a record that does not fit before the new one is written.
void RemoveForeignRecord(TDienst& service) {
    AddStep(std::string("Der Diensteintrag %a gehört nicht zu diesem Datenbankserver und wird "
                        "neu eingetragen|") +
                kServerServiceName,
            kStepOpen);
    const bool removed = service.Remove();
    AddStepResult(removed);
    if (!removed) WriteLog("Dienst: " + service.GermanLastError());
}

}  // namespace

std::string ServerProgram(const std::string& serverDir) {
    return serverDir + platform::ExecutableName("bin/mysqld");
}

std::string ServerServiceParameters(const std::string& serverDir) {
    const std::string option = "--defaults-file=" + serverDir + "my.ini";
    // Quoted as a whole word, which both the supervisor and systemd take apart alike.
    return option.find(' ') != std::string::npos ? "\"" + option + "\"" : option;
}

bool ServerRecordFits(const std::string& serverDir) {
    const auto record = platform::ReadServiceRecord(kServerServiceName);
    return record && !record->deleteFlag &&
           record->imagePath ==
               TDienst::CommandLine(ServerProgram(serverDir), ServerServiceParameters(serverDir)) &&
           record->account == WantedAccount();
}

bool OwnServerRuns(const std::string& serverDir) {
    TDienst service(kServerServiceName);
    return service.Open() && ServerRecordFits(serverDir) && service.IsRunning();
}

void RegisterServerService(const std::string& serverDir) {
    AddStep("Installation der Datenbank als Dienst", kStepNone);
    TDienst service(kServerServiceName);
    if (!service.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {
        AddStep("Fehler: keine Rechte (%a)|" + service.GermanLastError(), kStepError);
        return;
    }
    // A record left by another installation would start another program, or the server as
    // root: only this folder's server under its account is taken as it is.
    if (service.Open() && !ServerRecordFits(serverDir)) RemoveForeignRecord(service);
    if (!service.Open()) {
        WaitForServiceState(std::string("das Ende des alten Diensteintrags ") + kServerServiceName,
                            kServiceWaitMs, [] { return Gone(kServerServiceName); });
        if (service.Install(ServerProgram(serverDir), ServerServiceParameters(serverDir), true,
                            false)) {
            AddStep("Dienst installiert", kStepOk);
            service.SetDescription("MySQL Datenbank für " + AppInfo.ProgramTitle);
        } else {
            AddStep("Fehler: %a|" + service.GermanLastError(), kStepError);
        }
    }
    // Files unpacked again over an earlier installation belong to root until given back.
    GiveServerFolders(serverDir, kServerServiceName);
    WaitForServiceState(std::string("den Diensteintrag ") + kServerServiceName, kServiceWaitMs,
                        [] { return Registered(kServerServiceName); });
    if (service.Open() && service.IsRunning()) {
        AddStep("Die Datenbank läuft bereits", kStepOk);
        return;
    }
    AddStep("Es wird versucht die Datenbank zu starten...", kStepNone);
    if (service.Open() && service.Start())
        AddStepResult(true);
    else
        StartError(service);
}

bool RestartServerService() {
    TDienst service(kServerServiceName);
    if (!service.Open()) return false;
    if (service.IsRunning() && !service.Stop()) {
        WriteLog("Dienst: " + service.GermanLastError());
        return false;
    }
    if (service.Start()) return true;
    WriteLog("Dienst: " + service.GermanLastError());
    return false;
}

void WithdrawServerService() {
    TDienst service(kServerServiceName);
    if (!service.Open()) return;
    AddStep(std::string("Datenbankdienst %a anhalten und entfernen|") + kServerServiceName,
            kStepOpen);
    const bool removed = service.Remove();
    AddStepResult(removed && Gone(kServerServiceName));
    if (!removed) WriteLog("Dienst: " + service.GermanLastError());
}

}  // namespace tavo
