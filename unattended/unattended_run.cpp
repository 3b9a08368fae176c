#include "unattended/unattended_run.h"

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "db/sql_database.h"
#include "foundation/app_info.h"
#include "foundation/command_line.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/rights.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "install/checks/database_page.h"
#include "install/checks/entry_checks.h"
#include "install/checks/free_space.h"
#include "install/checks/install_checks.h"
#include "install/program/program_install.h"
#include "install/program/second_part.h"
#include "install/run/install_run.h"
#include "install/run/update_run.h"
#include "install/server/server_port.h"
#include "install/server/server_service.h"
#include "platform/command_line.h"
#include "platform/elevation.h"
#include "platform/folders.h"
#include "removal/uninstall_run.h"
#include "services/dienst.h"
#include "setup/client_library_file.h"
#include "setup/installation_detection.h"
#include "setup/installed_product.h"
#include "setup/setup_integrity.h"
#include "setup/setup_state.h"
#include "setup/setup_version.h"
#include "setup/startup_checks.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"
#include "unattended/setup_answers.h"
#include "unattended/step_printer.h"
#include "unattended/unattended_prompt.h"
#include "unattended/unattended_rights.h"

namespace tavo {
namespace {

// The switches an unattended run understands; any other is refused before anything runs.
constexpr const char* kUnattendedSwitches[] = {"silent", "answers",     "uninstall",
                                               "L",      "nologbuffer", "startservice"};

bool SameTextCI(const std::string& a, const std::string& b) {
    return LowerCase(a) == LowerCase(b);
}

std::string SwitchName(const std::string& arg) {
    return arg.substr(1,
                      arg.find(':') == std::string::npos ? std::string::npos : arg.find(':') - 1);
}

void PrintError(const std::string& message) {
    std::string text = TranslateText(message);
    ReplaceAll(text, "\r\n", "\n");
    std::fprintf(stderr, "%s: %s\n",
                 AppInfo.ProgramName.empty() ? "tavosetup" : AppInfo.ProgramName.c_str(),
                 text.c_str());
    std::fflush(stderr);
}

// The refusal of the command line, or empty. The product's own name is a switch the
// uninstall entry passes.
std::string CommandLineProblem(const std::vector<std::string>& args, const std::string& line) {
    for (const std::string& arg : args) {
        if (arg.empty() || arg[0] != '/') return "Unbekanntes Argument %a|" + MessageValue(arg);
        const std::string name = SwitchName(arg);
        bool known = SameTextCI(name, std::string(kProductShortName));
        for (const char* allowed : kUnattendedSwitches) known = known || SameTextCI(name, allowed);
        // Only the name: a value typed after it may be a secret.
        if (!known) return "Unbekannter Schalter %a|" + MessageValue("/" + name);
    }
    const std::string file = GetSwitchValue("answers", line);
    if (HasSwitch("answers", line) && (file == "true" || file.empty()))
        return "Der Schalter /answers braucht eine Datei: /answers:DATEI";
    return {};
}

// The answers of the command line's file (or the defaults); the refusal, or empty.
std::string LoadAnswers(const std::string& line, SetupAnswers& answers) {
    if (HasSwitch("answers", line)) {
        if (std::string error = ReadSetupAnswers(GetSwitchValue("answers", line), answers);
            !error.empty())
            return error;
    }
    if (HasSwitch("uninstall", line) || HasSwitch("startservice", line)) return {};
    return CheckInstallAnswers(answers);
}

// A routine that failed as a whole is a failure; steps it tolerated (error or open lines)
// make a success with minor faults.
int StatusOfStepList(bool ok) {
    if (!ok) return kExitFatal;
    const TStepList& list = ActiveStepList();
    const bool minor = list.CountInState(kStepError) + list.CountInState(kStepOpen) > 0;
    return minor ? kExitOpenLines : kExitOrderly;
}

// Nothing goes on while the product runs; a run without a person cannot wait for it.
bool ProductClosed(const std::string& question) {
    while (IsProductRunning())
        if (AskUser(question + "|" + SetupState.longName, kKindConfirmation, "wiederholen|A",
                    bi_none) != 0)
            return false;
    return true;
}

bool EntryChecksPassUnattended() {
    EntryEnvironment environment;
    environment.setupVersion = SetupState.setupVersion;
    environment.now = NowDateTime();
    environment.administrator = IsAdministrator();
    environment.newerThanVista = IsNewerThanVista();
    return RunEntryChecks(environment) == EntryCheckResult::Continue;
}

bool ExistingServerAnswers(const DatabaseLogin& login) {
    if (!EnsureClientLibrary()) return false;
    std::unique_ptr<tSQL_database> session = database_create(0);
    if (!session) return false;
    session->ShowErrors = false;
    session->Host = login.host;
    session->Port = login.port;
    session->User = login.user;
    session->Password = login.password;
    session->UseTls = true;  // where the server offers it; this setup's server requires it
    WriteLog("Datenbank prüfen: " + login.host + ":" + std::to_string(login.port), 1);
    const bool ok = session->Connect();
    WriteLog("Datenbank prüfen", -1);
    if (!ok)
        StopWithMessage("Die Datenbank %a ist nicht erreichbar: %b|" +
                            MessageValue(login.host + ":" + std::to_string(login.port)) + "|" +
                            MessageValue(session->LastError),
                        false);
    return ok;
}

// The wizard's checks of the database and software pages, on the answers.
bool ChoicesHold(InstallChoices& choices) {
    if (choices.installServer) {
        choices.login = DatabaseLogin{"localhost", LocalServerPort(kDefaultServerPort),
                                      kProductAccount, choices.login.password};
        if (LocalServerPortTaken()) {
            StopWithMessage(LocalPortTakenText(choices.login.port), false);
            return false;
        }
        if (!EnoughFreeSpace(FreeSpaceForFolder(choices.serverDir), kServerSpaceRequired))
            WriteLog(TranslateText("Es sollten mindestens %a MB Speicherplatz frei sein|200"));
    } else if (!ExistingServerAnswers(choices.login)) {
        return false;
    }
    if (choices.installProgram &&
        !EnoughFreeSpace(FreeSpaceForFolder(choices.programDir), kProgramSpaceRequired)) {
        StopWithMessage("Freier Speicherplatz ist zu klein", false);
        return false;
    }
    return true;
}

int Install(SetupAnswers& answers) {
    if (const std::string blocked = InstallBlockedText(); !blocked.empty()) {
        StopWithMessage(blocked, false);
        return kExitFatal;
    }
    if (SetupState.productFound) {  // an older version: the update
        WriteLog("Unbeaufsichtigtes Update von " + SetupState.softwarePath);
        if (!ProductClosed("Beenden Sie das Programm %a um das Update fortzusetzen."))
            return kExitFatal;
        return StatusOfStepList(RunUpdate(SetupState.softwarePath) == UpdateOutcome::Done);
    }
    if (!EntryChecksPassUnattended()) return kExitFatal;
    InstallChoices& choices = answers.install;
    if (!ChoicesHold(choices)) return kExitFatal;
    if (!ProductClosed("Beenden Sie das Programm %a, um die Installation fortzusetzen."))
        return kExitFatal;
    AddStep("Beginn der Installation", kStepNone);
    if (choices.installServer && !FolderUsable(choices.serverDir)) return kExitFatal;
    if (choices.installProgram && !FolderUsable(choices.programDir)) return kExitFatal;
    const bool secondPart = choices.installProgram && answers.secondPart;
    if (!RunInstallation(choices, nullptr, secondPart)) return kExitFatal;
    // Until its second part has run, the product's installation counts as unfinished: a run
    // killed before that is completed by running it again.
    if (secondPart) {
        if (!RunSecondPart(choices.programDir)) return kExitFatal;
        FinishProductInstallation();
    }
    return StatusOfStepList(true);
}

int Uninstall(const SetupAnswers& answers) {
    if (!SetupState.productFound && !SetupState.serverFound) {
        StopWithMessage(
            "Das Programm %a und die Datenbank sind nicht installiert|" + SetupState.displayName,
            false);
        return kExitOrderly;
    }
    return StatusOfStepList(RunUninstall(answers.removal));
}

// "/startservice": where nothing starts services at boot, the administrator starts the
// database server again through the same service manager that runs and stops it.
int StartServerService() {
    AddStep("Datenbankdienst %a starten|" + std::string(kServerServiceName), kStepOpen);
    TDienst service(kServerServiceName);
    if (!service.Open()) {
        AddStep("+" + TranslateText("Fehler: %a|" + service.LastErrorText), kStepError);
        return kExitFatal;
    }
    const bool running = service.IsRunning() || (service.Start() && service.IsRunning());
    if (!running && !service.LastErrorText.empty() && service.LastErrorCode != 0)
        AddStep("+" + TranslateText("Fehler: %a|" + service.LastErrorText), kStepError);
    else
        AddStepResult(running);
    return running ? kExitOrderly : kExitFatal;
}

void FillDefaultFolders(SetupAnswers& answers) {
    const SetupAnswers defaults = DefaultSetupAnswers();
    if (answers.install.programDir.empty())
        answers.install.programDir = defaults.install.programDir;
    if (answers.install.serverDir.empty()) answers.install.serverDir = defaults.install.serverDir;
}

int RunStarted(SetupAnswers& answers) {
    InstallUnattendedPrompts(answers.despiteWarnings);
    if (!CheckSetupIntegrity()) return kExitFatal;
    SetupState.installMode = !HasSwitch("uninstall", ParamText);
    WriteLog(std::string("Unbeaufsichtigter Lauf: ") +
             (SetupState.installMode ? "Installation" : "Deinstallation") + ", Antworten: " +
             (HasSwitch("answers", ParamText) ? GetSwitchValue("answers", ParamText)
                                              : std::string("Vorgaben")));
    const StepPrinter printer(ActiveStepList(), stdout);
    if (!StartupChecks()) return kExitFatal;
    ProbeVersion();
    checkinstalliert();
    FillDefaultFolders(answers);
    if (HasSwitch("startservice", ParamText)) return StartServerService();
    return SetupState.installMode ? Install(answers) : Uninstall(answers);
}

}  // namespace

bool IsUnattendedRun(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (!arg.empty() && arg[0] == '/' && SameTextCI(SwitchName(arg), "silent")) return true;
    return false;
}

int RunUnattended(const std::vector<std::string>& args) {
    // A reader of the step lines that goes away (a pipe into "head") must not end the
    // installation half-way.
    std::signal(SIGPIPE, SIG_IGN);
    // Everything the user gave is checked before a file is written.
    const std::string line = platform::JoinCommandLine(args);
    if (std::string problem = CommandLineProblem(args, line); !problem.empty()) {
        PrintError(problem);
        return kExitCommandLine;
    }
    // Nobody is there to type a password: without root this run ends before it begins.
    if (platform::NeedsRoot()) {
        PrintError(UnattendedWithoutRootText(platform::ProgramFile(), args));
        return kExitFatal;
    }
    SetupAnswers answers;
    answers.removal = DefaultSetupAnswers().removal;
    if (std::string problem = LoadAnswers(line, answers); !problem.empty()) {
        PrintError(problem);
        return kExitCommandLine;
    }
    // The log stays out of the folders the run works on.
    AppInfo.LogInTempDir = HasSwitch("uninstall", line) || HasSwitch("startservice", line);
    if (!InitSetupUnit()) {
        PrintError(StartFailure.empty() ? "Das Setup läuft bereits." : StartFailure);
        return kExitFatal;
    }
    const int status = RunStarted(answers);
    std::printf("Protokoll: %s\n", AppInfo.LogFilePath.c_str());
    std::fflush(stdout);
    WriteLog("Unbeaufsichtigter Lauf beendet mit " + std::to_string(status));
    return status;
}

void SaveAnswersIfAsked(const InstallChoices& choices) {
    if (!HasSwitch("saveanswers", ParamText)) return;
    const std::string file = GetSwitchValue("saveanswers", ParamText);
    const bool saved = file != "true" && SaveSetupAnswers(file, choices, true);
    AddStep("Antworten speichern in %a|" + MessageValue(file), saved ? kStepOk : kStepOpen);
}

}  // namespace tavo
