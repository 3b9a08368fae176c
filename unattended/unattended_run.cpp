#include "unattended/unattended_run.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "install/server/database_server_setup.h"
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
#include "setup/setup_signer.h"
#include "setup/setup_state.h"
#include "setup/setup_version.h"
#include "setup/startup_checks.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"
#include "setup/update_signer.h"
#include "unattended/run_result.h"
#include "unattended/setup_answers.h"
#include "unattended/setup_status.h"
#include "unattended/step_printer.h"
#include "unattended/unattended_prompt.h"
#include "unattended/unattended_rights.h"

namespace tavo {
namespace {

// The switches an unattended run understands; any other is refused before anything runs.
constexpr const char* kUnattendedSwitches[] = {"silent",      "answers",      "uninstall", "L",
                                               "nologbuffer", "startservice", "status",    "check",
                                               "result",      "log",          "repair"};

// One unattended run: its answers and what it did, for its exit status and its result file.
struct UnattendedRun {
    SetupAnswers answers;
    bool check = false;    // "/check": every check, nothing written
    bool changed = false;  // the routines that write have begun
    std::vector<RunMessage> messages;
};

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
    if (HasSwitch("check", line) && !HasSwitch("silent", line))
        return "Der Schalter /check gilt nur mit /silent";
    for (const char* name : {"result", "log"}) {
        if (!HasSwitch(name, line)) continue;
        const std::string value = GetSwitchValue(name, line);
        if (value == "true" || value.empty() || value[0] != '/' || value.back() == '/')
            return "Der Schalter %a braucht eine Datei mit absolutem Pfad: %a:DATEI|/" +
                   std::string(name);
    }
    // The log is a new file, never one that is there already (nor a link).
    if (struct stat st{};
        HasSwitch("log", line) && ::lstat(GetSwitchValue("log", line).c_str(), &st) == 0)
        return "Die Protokolldatei %a gibt es bereits|" + MessageValue(GetSwitchValue("log", line));
    return {};
}

// The answers of the command line's file (or the defaults); the refusal, or empty.
std::string LoadAnswers(const std::string& line, SetupAnswers& answers) {
    if (HasSwitch("answers", line)) {
        const std::string file = GetSwitchValue("answers", line);
        // "-": from standard input, so that a password never rests in a file.
        if (std::string error = file == "-" ? ReadSetupAnswersFrom(STDIN_FILENO, answers)
                                            : ReadSetupAnswers(file, answers);
            !error.empty())
            return error;
    }
    if (HasSwitch("repair", line)) answers.repair = true;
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

// The same version installed, complete, with everything the answers ask for: nothing to do.
bool NothingToInstall(const SetupAnswers& answers) {
    return SetupState.ownProductFound && !SetupState.siblingFound && SetupState.sameVersion &&
           (!answers.install.installServer || SetupState.serverFound);
}

// "Reparieren=1" over the same version: the installation runs again over what is there.
bool RepairAsked(const SetupAnswers& answers) {
    return answers.repair && SetupState.ownProductFound && !SetupState.siblingFound &&
           SetupState.sameVersion;
}

// "/check": what the folders would say, and what the run would do.
int CheckedInstallation(const InstallChoices& choices) {
    const auto refused = [](const std::string& reason) {
        AddStep(reason, kStepError);
        StopWithMessage(reason, false);
        return kExitFatal;
    };
    if (choices.installServer) {
        if (const std::string problem = FolderProblem(choices.serverDir); !problem.empty())
            return refused(problem);
        if (const std::string foreign = ServerFolderProblem(choices.serverDir); !foreign.empty())
            return refused(TranslateText(foreign));
        if (HoldsDatabases(choices.serverDir))
            AddStep("Vorhandene Datenbanken würden übernommen: %a|" + choices.serverDir + "data/",
                    kStepNone);
        AddStep("Würde den Datenbankserver installieren in %a|" + choices.serverDir, kStepOk);
    }
    if (choices.installProgram) {
        if (const std::string problem = FolderProblem(choices.programDir); !problem.empty())
            return refused(problem);
        AddStep("Würde das Programm installieren in %a|" + choices.programDir, kStepOk);
    }
    return kExitOrderly;
}

int Install(UnattendedRun& run) {
    SetupAnswers& answers = run.answers;
    const bool repair = RepairAsked(answers);
    if (const std::string blocked = InstallBlockedText(); !blocked.empty() && !repair) {
        StopWithMessage(blocked, false);
        return NothingToInstall(answers) ? kExitNothingToDo : kExitFatal;
    }
    if (SetupState.productFound && !repair) {  // an older version: the update
        WriteLog("Unbeaufsichtigtes Update von " + SetupState.softwarePath);
        if (!ProductClosed("Beenden Sie das Programm %a um das Update fortzusetzen."))
            return kExitFatal;
        if (run.check) {
            // The update itself asks this before its backup; a check says it here.
            if (!CheckUpdateSigner()) return kExitFatal;
            AddStep("Würde das Programm in %a aktualisieren|" + SetupState.softwarePath, kStepOk);
            return kExitOrderly;
        }
        run.changed = true;
        return StatusOfStepList(RunUpdate(SetupState.softwarePath) == UpdateOutcome::Done);
    }
    if (repair) {
        WriteLog("Reparatur der Installation in " + SetupState.softwarePath);
        // A repair replaces the installed program as an update does: the same key only.
        if (!CheckUpdateSigner()) return kExitFatal;
    }
    if (!EntryChecksPassUnattended()) return kExitFatal;
    InstallChoices& choices = answers.install;
    if (!ChoicesHold(choices)) return kExitFatal;
    if (!ProductClosed("Beenden Sie das Programm %a, um die Installation fortzusetzen."))
        return kExitFatal;
    if (run.check) return CheckedInstallation(choices);
    AddStep(repair ? "Beginn der Reparatur" : "Beginn der Installation", kStepNone);
    run.changed = true;
    if (choices.installServer && !FolderUsable(choices.serverDir)) return kExitFatal;
    if (choices.installProgram && !FolderUsable(choices.programDir)) return kExitFatal;
    const bool secondPart = choices.installProgram && answers.secondPart;
    if (!RunInstallation(choices, nullptr, secondPart)) return kExitFatal;
    // Until its second part has run, the product's installation counts as unfinished: a run
    // killed before that is completed by running it again.
    if (secondPart) {
        if (!RunSecondPart(choices.programDir) || !FinishProductInstallation()) return kExitFatal;
    }
    return StatusOfStepList(true);
}

int Uninstall(UnattendedRun& run) {
    if (!SetupState.productFound && !SetupState.serverFound) {
        StopWithMessage(
            "Das Programm %a und die Datenbank sind nicht installiert|" + SetupState.displayName,
            false);
        return kExitNothingToDo;
    }
    const UninstallChoices& removal = run.answers.removal;
    if (run.check) {
        if (SetupState.serverFound && removal.removeServer)
            AddStep((removal.removeData ? "Würde den Datenbankserver mit den Datenbanken "
                                          "entfernen: %a|"
                                        : "Würde den Datenbankserver entfernen, die Datenbanken "
                                          "blieben: %a|") +
                        SetupState.serverPath,
                    kStepOk);
        if (SetupState.productFound && removal.removeProgram) {
            if (IsProductRunning()) {
                const std::string reason =
                    "Beenden Sie das Programm %a um fortzufahren.|" + SetupState.longName;
                AddStep(reason, kStepError);
                StopWithMessage(reason, false);
                return kExitFatal;
            }
            AddStep("Würde das Programm entfernen: %a|" + SetupState.softwarePath, kStepOk);
        }
        return kExitOrderly;
    }
    run.changed = true;
    return StatusOfStepList(RunUninstall(removal));
}

// "/startservice": where nothing starts services at boot, the administrator starts the
// database server again through the same service manager that runs and stops it.
int StartServerService(UnattendedRun& run) {
    AddStep("Datenbankdienst %a starten|" + std::string(kServerServiceName), kStepOpen);
    TDienst service(kServerServiceName);
    if (!service.Open()) {
        AddStep("+" + TranslateText("Fehler: %a|" + service.LastErrorText), kStepError);
        return kExitFatal;
    }
    if (service.IsRunning()) {
        AddStepResult(true);
        AddStep("Der Datenbankdienst läuft bereits", kStepNone);
        return kExitNothingToDo;
    }
    if (run.check) {
        AddStepResult(true);
        return kExitOrderly;
    }
    run.changed = true;
    const bool running = service.Start() && service.IsRunning();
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

int RunStarted(UnattendedRun& run) {
    SetupAnswers& answers = run.answers;
    InstallUnattendedPrompts(answers.despiteWarnings, [&run](const DialogRequest& request) {
        run.messages.push_back(MessageOf(request));
    });
    if (!CheckSetupIntegrity()) return kExitFatal;
    if (!CheckSetupSignature(answers.unsignedAllowed ? UnsignedUse::UnattendedAllowed
                                                     : UnsignedUse::Unattended))
        return kExitFatal;
    SetupState.installMode = !HasSwitch("uninstall", ParamText);
    WriteLog(std::string("Unbeaufsichtigter Lauf: ") +
             (SetupState.installMode ? "Installation" : "Deinstallation") +
             (run.check ? " (Prüfung)" : "") + ", Antworten: " +
             (HasSwitch("answers", ParamText) ? GetSwitchValue("answers", ParamText)
                                              : std::string("Vorgaben")));
    const StepPrinter printer(ActiveStepList(), stdout);
    if (!StartupChecks()) return kExitFatal;
    ProbeVersion();
    checkinstalliert();
    FillDefaultFolders(answers);
    if (HasSwitch("startservice", ParamText)) return StartServerService(run);
    return SetupState.installMode ? Install(run) : Uninstall(run);
}

const char* ActionOf(const std::string& line) {
    if (HasSwitch("startservice", line)) return "startservice";
    return HasSwitch("uninstall", line) ? "uninstall" : "install";
}

// "/result:FILE": what the run did, for automation.
void WriteResultIfAsked(const std::string& line, const UnattendedRun& run, int status) {
    if (!HasSwitch("result", line)) return;
    RunReport report;
    report.status = status;
    report.changed = run.changed;
    report.action = run.check ? "check" : ActionOf(line);
    report.steps = ActiveStepList().Lines();
    report.messages = run.messages;
    if (AppInfo.LogToFile) report.log = AppInfo.LogFilePath;
    const std::string file = GetSwitchValue("result", line);
    if (!WriteRunResult(file, report))
        PrintError("Die Ergebnisdatei %a konnte nicht geschrieben werden|" + MessageValue(file));
}

}  // namespace

bool IsUnattendedRun(const std::vector<std::string>& args) {
    // "/check" without "/silent" is refused there, never taken for the wizard.
    for (const std::string& arg : args)
        if (!arg.empty() && arg[0] == '/')
            for (const char* name : {"silent", "status", "check"})
                if (SameTextCI(SwitchName(arg), name)) return true;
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
    // What is installed, for anyone, without a lock: a running setup does not hold it up.
    if (HasSwitch("status", line)) {
        std::printf("%s\n", SetupStatusJson().c_str());
        std::fflush(stdout);
        return std::ferror(stdout) ? kExitFatal : kExitOrderly;
    }
    // Nobody is there to type a password: without root this run ends before it begins.
    if (platform::NeedsRoot()) {
        PrintError(UnattendedWithoutRootText(platform::ProgramFile(), args));
        return kExitFatal;
    }
    UnattendedRun run;
    run.check = HasSwitch("check", line);
    run.answers.removal = DefaultSetupAnswers().removal;
    if (std::string problem = LoadAnswers(line, run.answers); !problem.empty()) {
        PrintError(problem);
        return kExitCommandLine;
    }
    // The log stays out of the folders the run works on; scripts may start runs side by side.
    AppInfo.LogInTempDir = HasSwitch("uninstall", line) || HasSwitch("startservice", line);
    AppInfo.LogNameWithProcess = true;
    if (HasSwitch("log", line)) AppInfo.RequestedLogFile = GetSwitchValue("log", line);
    // A check writes nothing, not even its log.
    AppInfo.WithoutLogFile = run.check;
    if (!InitSetupUnit()) {
        PrintError(StartFailure.empty() ? "Das Setup läuft bereits." : StartFailure);
        return kExitFatal;
    }
    if (!AppInfo.RequestedLogFile.empty() && !AppInfo.LogToFile) {
        PrintError("Die Protokolldatei %a kann nicht angelegt werden|" +
                   MessageValue(AppInfo.RequestedLogFile));
        return kExitCommandLine;
    }
    int status = RunStarted(run);
    if (AppInfo.LogToFile) std::printf("Protokoll: %s\n", AppInfo.LogFilePath.c_str());
    std::fflush(stdout);
    WriteLog("Unbeaufsichtigter Lauf beendet mit " + std::to_string(status));
    // A run whose log lost lines did not end in order, whatever else it did.
    if (const std::string problem = FinishLogFile(); !problem.empty()) {
        PrintError(problem);
        if (status == kExitOrderly) status = kExitOpenLines;
    }
    WriteResultIfAsked(line, run, status);
    return status;
}

void SaveAnswersIfAsked(const InstallChoices& choices) {
    if (!HasSwitch("saveanswers", ParamText)) return;
    const std::string file = GetSwitchValue("saveanswers", ParamText);
    const bool saved = file != "true" && SaveSetupAnswers(file, choices, true);
    AddStep("Antworten speichern in %a|" + MessageValue(file), saved ? kStepOk : kStepOpen);
}

}  // namespace tavo
