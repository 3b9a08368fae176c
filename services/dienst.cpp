/*
 * Drives one named service through a platform service manager: it opens the manager, checks that
 * the service exists, and installs, starts, stops, queries and removes it. Every manager call goes
 * through SetError and then CaptureError. These store the call's code, publish it as LastErrorCode
 * and LastErrorText, and log the manager tools' messages right away. serviceOpen_ gates Start,
 * Stop and State. Only a successful Open or Install sets it, and Remove clears it. So Open (or
 * Install) must come before the other calls, while the manager itself is opened on demand.
 */
#include "services/dienst.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/dialogs.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "platform/identity.h"
#include "platform/registry.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "services/service_wait.h"

namespace tavo {
namespace {

// The command line buffer of the service call: the Windows path limit with its terminator.
constexpr size_t kCommandLineBuffer = 260;
// How long a service that stays start-pending is waited for.
constexpr std::int64_t kStartWaitMs = 10000;
// Caps the service's own wait hint in Stop. A hint of 30000 ms waits 20000 ms, and a hint of 5000
// ms waits 5000 ms.
constexpr std::int64_t kStopWaitCapMs = 20000;

// Pairs a service manager error code with its text. Both tables are searched linearly by FindText.
struct ErrorEntry {
    std::uint32_t code;
    const char* text;
};

// The English texts that ErrorText puts into LastErrorText. A code not listed gets the numeric
// fallback.
constexpr std::array kErrorTable{
    ErrorEntry{0, "Ok"},
    ErrorEntry{3, "The service binary file could not be found."},
    ErrorEntry{5, "The handle does not have the required access right."},
    ErrorEntry{6, "The handle is invalid."},
    ErrorEntry{87, "The requested control code is undefined."},
    ErrorEntry{120, "This function is not valid in Windows 9x/Me"},
    ErrorEntry{123, "The specified service name is invalid."},
    ErrorEntry{997, "ERROR_IO_PENDING / Overlapped I/O operation is in progress"},
    ErrorEntry{1051,
               "The service cannot be stopped because other running services are "
               "dependent on it."},
    ErrorEntry{1052,
               "The requested control code is not valid, or it is unacceptable to the "
               "service."},
    ErrorEntry{1053,
               "The process for the service was started, but it did not call "
               "StartServiceCtrlDispatcher"},
    ErrorEntry{1054, "A thread could not be created for the service."},
    ErrorEntry{1055, "The database is locked."},
    ErrorEntry{1056, "An instance of the service is already running."},
    ErrorEntry{1057,
               "The user account name specified in the lpServiceStartName parameter does "
               "not exist."},
    ErrorEntry{1058, "The service has been disabled."},
    ErrorEntry{1059, "A circular service dependency was specified."},
    ErrorEntry{1060, "The specified service does not exist."},
    ErrorEntry{1062, "The service has not been started."},
    ErrorEntry{1065, "The specified database does not exist."},
    ErrorEntry{1068, "The service depends on another service that has failed to start."},
    ErrorEntry{1069,
               "The service did not start due to a logon failure. This error occurs if the "
               "service is configured to run under an account that does not have the "
               "\"Log on as a service\" right."},
    ErrorEntry{1072, "The service has been marked for deletion."},
    ErrorEntry{1073, "The specified service already exists in this database."},
    ErrorEntry{1075,
               "The service depends on a service that does not exist or has been marked "
               "for deletion."},
    ErrorEntry{1078,
               "The display name already exists in the service control manager database "
               "either as a service name or as another display name."},
    ErrorEntry{1115, "The system is shutting down."},
};

// What the setup shows and logs: the same reasons in German.
constexpr std::array kGermanTable{
    ErrorEntry{0, "Ok"},
    ErrorEntry{3, "Das Programm des Dienstes wurde nicht gefunden."},
    ErrorEntry{5, "Keine Berechtigung, die Dienste dieses Rechners zu ändern."},
    ErrorEntry{6, "Der Dienst ist nicht geöffnet."},
    ErrorEntry{87, "Die Befehlszeile des Dienstes ist ungültig oder zu lang."},
    ErrorEntry{123, "Der Name des Dienstes ist ungültig."},
    ErrorEntry{1053, "Das Programm des Dienstes hat sich nicht beim Dienstverwalter gemeldet."},
    ErrorEntry{1056, "Der Dienst läuft bereits."},
    ErrorEntry{1057, "Das Benutzerkonto des Dienstes existiert nicht."},
    ErrorEntry{1058, "Der Dienst ist deaktiviert."},
    ErrorEntry{1060, "Der Dienst existiert nicht."},
    ErrorEntry{1062, "Der Dienst wurde nicht gestartet."},
    ErrorEntry{1066, "Der Dienst hat einen Fehler gemeldet."},
    ErrorEntry{1069, "Der Dienst konnte nicht unter seinem Benutzerkonto starten."},
    ErrorEntry{1072, "Der Dienst ist zum Löschen vorgemerkt."},
    ErrorEntry{1073, "Der Dienst existiert bereits."},
};

// Returns the text of the first entry with the code, or nullptr, so each caller supplies its own
// fallback. The auto parameter lets it take both tables despite their different sizes.
const char* FindText(const auto& table, std::uint32_t code) {
    const auto* entry = std::find_if(table.begin(), table.end(),
                                     [&](const ErrorEntry& e) { return e.code == code; });
    return entry != table.end() ? entry->text : nullptr;
}

// What the service manager's tools said ("Created symlink ...") goes to the log alone.
void LogToolMessages(platform::ServiceManager* manager) {
    // With no manager (OpenManager failed) there is nothing to collect.
    if (!manager) return;
    const std::string messages = manager->TakeMessages();
    size_t pos = 0;
    while (pos < messages.size()) {
        // find gives npos on the last line, and min clamps it to the end. Empty lines are skipped.
        // For "a\n\nb", pos 0 gives "a", pos 2 finds end 2 and skips, and pos 3 gives "b" and ends
        // at 5.
        const size_t end = std::min(messages.find('\n', pos), messages.size());
        if (end > pos) WriteLog("Dienst: " + messages.substr(pos, end - pos));
        pos = end + 1;
    }
}

}  // namespace

TDienst::TDienst(std::string name) : ServiceName(std::move(name)) {
    // An empty name only shows a notice; the object is still built.
    if (ServiceName.empty()) ShowNotice("servicename is missing!");
}

std::string TDienst::ErrorText(std::uint32_t code) {
    if (const char* text = FindText(kErrorTable, code)) return text;
    // An unlisted code, such as 42, becomes "unbekannt Nr. " followed by the number as GroupedInt
    // formats it.
    return "unbekannt Nr. " + GroupedInt(code, true);
}

std::string TDienst::GermanErrorText(std::uint32_t code) {
    if (const char* text = FindText(kGermanTable, code)) return text;
    return "Unbekannter Fehler Nr. " + GroupedInt(code, true) + " des Dienstverwalters.";
}

std::string TDienst::CommandLine(const std::string& binaryPath, const std::string& parameters) {
    std::string line =
        binaryPath.find(' ') != std::string::npos ? "\"" + binaryPath + "\"" : binaryPath;
    if (!parameters.empty()) line += " " + parameters;
    // A command line cut at the buffer would start another program than the one meant.
    return line.size() < kCommandLineBuffer ? line : std::string();
}

void TDienst::SetError(int code) {
    // Stored only; the code reaches LastErrorCode when CaptureError follows.
    lastCallError_ = code;
    LogToolMessages(manager_.get());
}

void TDienst::CaptureError() {
    LastErrorCode = lastCallError_;
    LastErrorText = ErrorText(static_cast<std::uint32_t>(lastCallError_));
}

bool TDienst::OpenManager(const char*, const char*, std::uint32_t) {
    int error = 0;
    manager_ = platform::OpenServiceManager(error);
    SetError(error);
    if (!manager_) {
        CaptureError();
        // manager_ stays null, so the next EnsureManager tries again.
        WriteLog("Dienst:" + GermanErrorText(static_cast<std::uint32_t>(LastErrorCode)));
        return false;
    }
    CaptureError();
    return true;
}

bool TDienst::EnsureManager() {
    // Lets Open, Install and Remove work without an explicit OpenManager. A failing open is
    // retried on each call.
    return manager_ || OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
}

bool TDienst::Open() {
    if (!EnsureManager()) return false;
    // Reset first, so a failed Open leaves the service closed even if it was open before. An
    // invalid name is reported as kErrorInvalidName without asking the manager.
    serviceOpen_ = false;
    SetError(platform::ValidServiceName(ServiceName) ? manager_->Exists(ServiceName)
                                                     : platform::kErrorInvalidName);
    CaptureError();
    serviceOpen_ = LastErrorCode == 0;
    return serviceOpen_;
}

bool TDienst::Install(const std::string& binaryPath, const std::string& parameters, bool autoStart,
                      bool interactive) {
    if (!EnsureManager()) return false;
    const std::string commandLine = CommandLine(binaryPath, parameters);
    serviceOpen_ = false;
    if (commandLine.empty()) {
        SetError(platform::kErrorInvalidParameter);
        CaptureError();
        return false;
    }
    platform::ServiceConfig config;
    config.name = ServiceName;
    config.displayName = ServiceName;
    config.commandLine = commandLine;
    config.autoStart = autoStart;
    config.interactive = interactive;
    // Set only when the binary's file name is exactly "mysqld".
    config.notifiesReady = FileNameOfPath(binaryPath) == "mysqld";
    // The server never runs as root: an administrator's setup gives it an account of its own.
    if (platform::IsAdministrator()) {
        config.account = platform::ServiceAccountName();
        const std::string data = platform::ServiceWorkingFolder(binaryPath) + "data/";
        if (FolderExists(data)) config.ownedFolder = data;
    }
    SetError(manager_->Install(config));
    CaptureError();
    serviceOpen_ = LastErrorCode == 0;
    // An existing service also counts as success, but serviceOpen_ stays false then, so Start
    // fails until Open is called.
    return serviceOpen_ || LastErrorCode == platform::kErrorExists;
}

bool TDienst::Start() {
    return StartWithArgs(0, nullptr);
}

bool TDienst::StartWithArgs(int count, const char* const* args) {
    std::vector<std::string> arguments;
    // A null array gives no arguments, and null entries become empty strings.
    for (int i = 0; i < count && args; ++i) arguments.emplace_back(args[i] ? args[i] : "");
    if (!serviceOpen_) {
        SetError(platform::kErrorInvalidHandle);
        CaptureError();
        return false;
    }
    SetError(manager_->Start(ServiceName, arguments));
    CaptureError();
    if (LastErrorCode != 0) return false;
    // Waits up to 10000 ms only while the service is start-pending. The result does not depend on
    // how the wait ends.
    if (State() == platform::kServiceStartPending)
        WaitForServiceState("Dienst " + ServiceName + " gestartet", kStartWaitMs,
                            [this] { return State() != platform::kServiceStartPending; });
    return true;
}

bool TDienst::Stop() {
    if (!serviceOpen_) {
        SetError(platform::kErrorInvalidHandle);
        CaptureError();
        return false;
    }
    platform::ServiceStatus status;
    SetError(manager_->Stop(ServiceName, status));
    CaptureError();
    if (LastErrorCode != 0) return false;
    // A service that is already stopped, or that gives no wait hint, needs no wait.
    if (status.state == platform::kServiceStopped || status.waitHint == 0) return true;
    // Ends as soon as the service has stopped, at the latest after its wait hint; the query
    // after that lets the manager end a program that ignored the request.
    if (!WaitForServiceState("Dienst " + ServiceName + " angehalten",
                             std::min<std::int64_t>(status.waitHint, kStopWaitCapMs),
                             [this] { return State() == platform::kServiceStopped; }))
        State();
    // True even when the wait ran out: the stop request itself succeeded.
    return true;
}

bool TDienst::Remove() {
    if (!EnsureManager()) return false;
    // A service that does not exist counts as removed. Any other failure to open gives false.
    if (!serviceOpen_ && !Open()) return LastErrorCode == platform::kErrorDoesNotExist;
    // A running service is stopped first, and a failed stop keeps it registered.
    if (IsRunning() && !Stop()) return false;
    SetError(manager_->Remove(ServiceName));
    CaptureError();
    if (LastErrorCode != 0) return false;
    // After removal, State returns unknown and Start and Stop fail until Open succeeds again.
    serviceOpen_ = false;
    return true;
}

std::uint32_t TDienst::State() {
    // Unknown without a manager or an open service, and also on a query error. A query error does
    // not change LastErrorCode.
    if (!manager_ || !serviceOpen_) return platform::kServiceStateUnknown;
    platform::ServiceStatus status;
    const int error = manager_->Query(ServiceName, status);
    LogToolMessages(manager_.get());
    if (error != 0) return platform::kServiceStateUnknown;
    return status.state;
}

bool TDienst::IsRunning() {
    const std::uint32_t state = State();
    // A continue-pending service counts as running.
    return state == platform::kServiceRunning || state == platform::kServiceContinuePending;
}

bool TDienst::IsStopped() {
    const std::uint32_t state = State();
    // A start-pending service counts as stopped here, so RemoveService goes on to delete its
    // entry.
    return state == platform::kServiceStopped || state == platform::kServiceStartPending;
}

bool TDienst::SetDescription(const std::string& text) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.OpenKey(platform::ServiceRecordKey(ServiceName), false)) return false;
    if (!reg.WriteString("Description", text)) return false;
    reg.CloseKey();
    // The manager is told only after the registry value was written. No step of this method
    // changes LastErrorCode.
    if (manager_) manager_->DescriptionChanged(ServiceName, text);
    LogToolMessages(manager_.get());
    return true;
}

}  // namespace tavo
