/*
 * Runs the installation: the client library and the database server when chosen, then the program,
 * then the closing step lines. A failed part adds an error step and returns false at once, so the
 * later parts never run.
 */
#include "wizard/install_run.h"

#include "foundation/log.h"
#include "shell/client_library_file.h"
#include "shell/step_list.h"
#include "wizard/database_server_setup.h"
#include "wizard/program_install.h"

namespace tavo {
namespace {

bool Failed(const std::string& line) {
    AddStep(line, kStepError);
    WriteLog("---", -1);
    return false;
}

}  // namespace

bool RunInstallation(const InstallChoices& choices) {
    WriteLog("Installationsroutine startet", 1);
    if (choices.installServer) {
        if (!EnsureClientLibrary()) return Failed("Libmysql nicht erfolgreich");
        if (!InstallDatabaseServer(choices)) return Failed("MySQL-Installation nicht erfolgreich");
        AddStep("MySQL-Installation erfolgreich", kStepOk);
    }
    if (choices.installProgram) {
        if (!InstallProgram(choices)) return Failed("Software-Installation nicht erfolgreich");
        AddStep("Software-Installation erfolgreich", kStepOk);
    }
    AddStep("---", kStepNone);
    // Open steps from any earlier part only change the closing line; the routine still returns
    // true.
    if (ActiveStepList().CountInState(kStepOpen) > 0)
        AddStep("Es sind kleinere Fehler aufgetreten. Bitte prüfen Sie das Protokoll.", kStepOpen);
    else if (choices.installProgram)
        AddStep("Installation des ersten Teils erfolgreich", kStepNone);
    else
        AddStep("Installation erfolgreich durchgeführt", kStepNone);
    // When the program was installed, the user is sent on to part 2; otherwise the setup ends
    // here.
    if (choices.installProgram)
        AddStep("Starten Sie nun den zweiten Teil mit einem Klick auf Teil 2", kStepOk);
    else
        AddStep("Setup beendet", kStepNone);
    AddStep("", kStepNone);
    WriteLog("Installationsroutine beendet", -1);
    return true;
}

}  // namespace tavo
