/*
 * Runs the installation proper: the database server first when chosen, then the program, then the
 * closing summary lines. A failure in either part ends the run through Failed, which adds an error
 * line and logs "---" with -1, matching the 1 passed by the run's first log line. Sub-steps that
 * may throw run inside Guarded, so an exception becomes a false result instead of leaving the
 * routine. Each part's unfinished-installation record is closed with RecordInstallationEnd, except
 * that the product's record stays open when secondPartFollows is true. ChoicesForRun settles the
 * port before anything runs.
 */
#include "install/run/install_run.h"

#include <exception>

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "install/program/program_install.h"
#include "install/server/database_server_setup.h"
#include "install/server/server_port.h"
#include "install/server/server_service.h"
#include "payload/whole_file.h"
#include "platform/names.h"
#include "platform/service_manager.h"
#include "services/dienst.h"
#include "setup/client_library_file.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "setup/unfinished_installation.h"

namespace tavo {
namespace {

// Always false, so callers can write return Failed(...) directly.
bool Failed(const std::string& line) {
    AddStep(line, kStepError);
    WriteLog("---", -1);
    return false;
}

// A sub-step that throws has failed; nothing escapes the routine.
template <typename Step>
bool Guarded(const char* name, Step step) {
    // Catches std::exception and anything else; either way the step's name goes into the log and
    // the result is false.
    try {
        return step();
    } catch (const std::exception& e) {
        WriteLog(std::string(name) + ": " + e.what());
    } catch (...) {
        WriteLog(std::string(name) + ": unbekannter Fehler");
    }
    return false;
}

// Where nothing starts services at boot (the built-in supervisor), the user learns how the
// server comes back after a reboot instead of trusting its "automatic" start.
void ReportStartAfterReboot(const std::string& serverDir) {
    // Nothing is reported where services start at boot.
    if (platform::ServicesStartAtBoot()) return;
    std::string program = serverDir + platform::ExecutableName(AppInfo.ProgramName);
    // A path with a space is quoted so that the command shown to the user stays one argument.
    if (program.find(' ') != std::string::npos) program = "\"" + program + "\"";
    AddStep("Ohne systemd startet die Datenbank nach einem Neustart nicht von selbst.", kStepNone);
    AddStep("Starten als root mit: %a|" + program + " /silent /startservice", kStepNone);
}

// The own server an interrupted run left running is stopped before its files are written
// again; the installation starts it anew with its new settings.
void StopLeftoverServer() {
    // Nothing happens unless the own service is registered, the manager and service can be opened,
    // and it is running; a failed stop only marks the step line.
    if (!OwnServerServiceRegistered()) return;
    TDienst service(kServerServiceName);
    if (!service.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS) || !service.Open() ||
        !service.IsRunning())
        return;
    AddStep("Laufenden Datenbankdienst %a anhalten|" + std::string(kServerServiceName), kStepOpen);
    AddStepResult(service.Stop());
}

}  // namespace

bool FinishProductInstallation() {
    std::string failure;
    if (RecordInstallationEnd(kProductUninstallKey, &failure)) return true;
    AddStep(failure, kStepError);
    return false;
}

InstallChoices ChoicesForRun(const InstallChoices& choices) {
    InstallChoices run = choices;
    // Only for a server installation is the login's port replaced by what LocalServerPort gives
    // for it, so the login file written later uses that port.
    if (run.installServer) run.login.port = LocalServerPort(run.login.port);
    return run;
}

bool RunInstallation(const InstallChoices& wanted, TLaufbalken* progress, bool secondPartFollows) {
    const InstallChoices choices = ChoicesForRun(wanted);
    WriteLog("Installationsroutine startet", 1);
    if (choices.installServer) {
        if (!Guarded("EnsureClientLibrary", [] { return EnsureClientLibrary(); }))
            return Failed("Libmysql nicht erfolgreich");
        // The leftover server is stopped before InstallDatabaseServer rewrites its files.
        StopLeftoverServer();
        if (!InstallDatabaseServer(choices, progress))
            return Failed("MySQL-Installation nicht erfolgreich");
        // The server's record is ended right after its installation, before the program part
        // starts, so a later program failure does not reopen it.
        if (std::string failure; !RecordInstallationEnd(kServerUninstallKey, &failure)) {
            AddStep(failure, kStepError);
            return Failed("MySQL-Installation nicht erfolgreich");
        }
        AddStep("MySQL-Installation erfolgreich", kStepOk);
    }
    if (choices.installProgram) {
        // What a killed run was writing into the folder goes before the folder is filled.
        RemoveStaleTemporaries(choices.programDir);
        if (!Guarded("InstallProgram", [&choices] { return InstallProgram(choices); }))
            return Failed("Software-Installation nicht erfolgreich");
        // When the second part follows, the product's record is not ended here.
        if (!secondPartFollows && !FinishProductInstallation())
            return Failed("Software-Installation nicht erfolgreich");
        AddStep("Software-Installation erfolgreich", kStepOk);
    }
    if (choices.installServer) ReportStartAfterReboot(choices.serverDir);
    AddStep("---", kStepNone);
    // Any step line still without a result, such as a refused link or an unreachable registry key,
    // turns the summary into the minor-errors notice.
    if (ActiveStepList().CountInState(kStepOpen) > 0)
        AddStep("Es sind kleinere Fehler aufgetreten. Bitte prüfen Sie das Protokoll.", kStepOpen);
    else if (choices.installProgram)
        AddStep("Installation des ersten Teils erfolgreich", kStepNone);
    else
        AddStep("Installation erfolgreich durchgeführt", kStepNone);
    // Only a program installation points the user to Teil 2.
    if (choices.installProgram)
        AddStep("Starten Sie nun den zweiten Teil mit einem Klick auf Teil 2", kStepOk);
    else
        AddStep("Setup beendet", kStepNone);
    AddStep("", kStepNone);
    WriteLog("Installationsroutine beendet", -1);
    return true;
}

}  // namespace tavo
