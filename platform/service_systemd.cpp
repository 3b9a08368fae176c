/*
 * Turns a service's config into a systemd unit file and carries out each ServiceManager call
 * through systemctl. ServiceUnitText builds the unit's sections, passing values through UnitValue
 * and adding the sandbox settings from Hardening, which depend on the program's working folder and
 * the owned folder. Install checks the name, the registry and existence, prepares the account, and
 * writes the unit and the service record before reloading and, for auto-start, enabling. Every
 * systemctl run goes through Systemctl, which adds its error lines and any nonzero status to
 * messages_ until TakeMessages empties it.
 */
#include "platform/service_systemd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "platform/process.h"
#include "platform/replace_file.h"
#include "platform/run_program.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/system_program.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// A server that flushes its buffers on stop, or recovers its tables on start, may take this
// long (as the system's own unit for the same server allows).
constexpr int kStartStopTimeoutSec = 900;

// "%" starts a specifier in unit files; a literal one is doubled. Line breaks would start a
// new setting and are taken out.
std::string UnitValue(const std::string& text) {
    // A value such as "50%\nx" becomes "50%% x": percent signs are doubled and each line break
    // becomes one blank.
    std::string out;
    for (const char c : text) {
        if (c == '%')
            out += "%%";
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// One path of a path list, quoted so that blanks stay inside it.
std::string UnitPath(const std::string& path) {
    std::string out = "\"";
    // Quoting comes after UnitValue, so percent signs are already doubled when quotes and
    // backslashes get a backslash; a/b"c becomes "a/b\"c".
    for (const char c : UnitValue(path)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Only trailing newlines and blanks go, so systemctl's "active\n" compares as "active"; leading
// whitespace stays.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// This is a plain prefix test, so the folders given end in "/": "/home/" matches "/home/x/" but
// not "/homework/".
bool Below(const std::string& path, std::string_view folder) {
    return path.compare(0, folder.size(), folder) == 0;
}

// True as soon as any path starts with any folder; an empty path list gives false.
bool AnyBelow(const std::vector<std::string>& paths,
              std::initializer_list<std::string_view> folders) {
    for (const std::string& path : paths)
        for (const std::string_view folder : folders)
            if (Below(path, folder)) return true;
    return false;
}

std::string ReadText(const std::string& file) {
    std::string text;
    // A missing file, a symbolic link (O_NOFOLLOW) or a failed open all leave the text empty; a
    // read error ends the loop with what was read so far.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    char buffer[4096];
    ssize_t n;
    while (fd.valid() && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The limits the server runs in: what it may write, see and do. The folders it is given
// decide where the home folders and the temporary folder can be taken from it.
std::string Hardening(const ServiceConfig& config, const std::string& workingFolder) {
    // The working folder is always judged; the owned folder is judged only when one is set.
    std::vector<std::string> folders{workingFolder};
    if (!config.ownedFolder.empty()) folders.push_back(config.ownedFolder);
    std::string text = "ProtectSystem=full\n";
    // Its data, and its temporary folder and its folder for SQL's files beside it where they
    // are ("-": may be missing).
    if (!config.ownedFolder.empty())
        text += "ReadWritePaths=" + UnitPath(config.ownedFolder) + " " +
                UnitPath("-" + workingFolder + "tmp/") + " " +
                UnitPath("-" + workingFolder + "files/") + "\n";
    // Homes are hidden completely unless one of the folders lies in them; then they stay visible
    // but read-only, so the server can still reach its own files.
    text += std::string("ProtectHome=") +
            (AnyBelow(folders, {"/home/", "/root/", "/run/user/"}) ? "read-only" : "true") + "\n";
    // A private temporary folder would hide the real /tmp or /var/tmp contents, so it is only set
    // up when no folder lies there.
    if (!AnyBelow(folders, {"/tmp/", "/var/tmp/"})) text += "PrivateTmp=true\n";
    // These settings go into every unit whatever the config; the empty bounding set leaves the
    // server no capabilities, and UMask=007 gives others no access to files it creates.
    static constexpr std::array kAlways{
        "PrivateDevices=true",
        "NoNewPrivileges=true",
        "ProtectControlGroups=true",
        "ProtectKernelTunables=true",
        "ProtectKernelModules=true",
        "ProtectKernelLogs=true",
        "ProtectClock=true",
        "ProtectHostname=true",
        "RestrictSUIDSGID=true",
        "RestrictRealtime=true",
        "RestrictNamespaces=true",
        "LockPersonality=true",
        "SystemCallArchitectures=native",
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6",
        "CapabilityBoundingSet=",
        "UMask=007",
    };
    for (const char* line : kAlways) text += std::string(line) + "\n";
    return text;
}

}  // namespace

std::string ServiceUnitText(const ServiceConfig& config, const std::string& description) {
    // The program is the first word of the command line, or empty when there is none; its working
    // folder also anchors the tmp/ and files/ paths in Hardening.
    const std::vector<std::string> argv = SplitParameters(config.commandLine);
    const std::string program = argv.empty() ? std::string() : argv[0];
    const std::string workingFolder = ServiceWorkingFolder(program);
    // A non-empty description wins over the display name; Install passes an empty one, so a new
    // unit shows the display name.
    std::string unit =
        "[Unit]\nDescription=" + UnitValue(description.empty() ? config.displayName : description) +
        "\nAfter=network.target\n\n[Service]\n";
    // With notify, systemd counts the start as finished only when the server reports readiness,
    // within the timeout below.
    unit += std::string("Type=") + (config.notifiesReady ? "notify" : "simple") + "\n";
    unit += "ExecStart=" + UnitValue(config.commandLine) + "\n";
    // Without a User= line the unit carries no account of its own.
    if (!config.account.empty()) unit += "User=" + UnitValue(config.account) + "\n";
    unit += "WorkingDirectory=" + UnitValue(workingFolder) + "\n";
    unit += "TimeoutStartSec=" + std::to_string(kStartStopTimeoutSec) + "\n";
    unit += "TimeoutStopSec=" + std::to_string(kStartStopTimeoutSec) + "\n";
    // A server killed by a signal (or hanging past its watchdog) comes back; one that ended
    // by itself or was stopped stays down.
    unit += "Restart=on-abnormal\nRestartSec=5s\n";
    unit += Hardening(config, workingFolder);
    // The [Install] section exists only for auto-start services, which are also the only ones
    // Install enables.
    if (config.autoStart) unit += "\n[Install]\nWantedBy=multi-user.target\n";
    return unit;
}

// Only the first "\nDescription=" counts, so a key on the very first line is not found and the
// unit comes back unchanged. For "[Unit]\nDescription=Old\nAfter=x" and "New" the result is
// "[Unit]\nDescription=New\nAfter=x"; a missing line break after the value is added.
std::string WithDescription(const std::string& unit, const std::string& description) {
    const std::string key = "\nDescription=";
    const size_t at = unit.find(key);
    if (at == std::string::npos) return unit;
    const size_t start = at + key.size();
    const size_t end = unit.find('\n', start);
    return unit.substr(0, start) + UnitValue(description) +
           (end == std::string::npos ? std::string("\n") : unit.substr(end));
}

// When no systemctl is given and SystemProgram finds none in the root-owned system folders,
// systemctl_ stays empty and every Systemctl call fails with -1.
SystemdServiceManager::SystemdServiceManager(std::string unitFolder, std::string systemctl)
    : unitFolder_(std::move(unitFolder)),
      systemctl_(systemctl.empty() ? SystemProgram("systemctl") : std::move(systemctl)) {}

// The call text exists only to label messages; the result is RunProgram's exit code, or -1 without
// a program.
int SystemdServiceManager::Systemctl(const std::vector<std::string>& args, std::string* output) {
    std::string call = "systemctl";
    for (const std::string& a : args) call += " " + a;
    if (systemctl_.empty()) {
        messages_ += call + ": systemctl nicht gefunden\n";
        return -1;
    }
    std::string errors;
    const int code = RunProgram(systemctl_, args, output, &errors);
    // systemctl's own words ("Created symlink ...") are for the log, not for the user.
    size_t pos = 0;
    // Each non-empty error line becomes its own message; for the last line find returns npos and
    // min turns it into the text's end.
    while (pos < errors.size()) {
        const size_t end = std::min(errors.find('\n', pos), errors.size());
        if (end > pos) messages_ += call + ": " + errors.substr(pos, end - pos) + "\n";
        pos = end + 1;
    }
    if (code != 0) messages_ += call + ": Status " + std::to_string(code) + "\n";
    return code;
}

std::string SystemdServiceManager::TakeMessages() {
    // The collected messages are handed out once; messages_ is left empty for the next calls.
    return std::exchange(messages_, {});
}

bool SystemdServiceManager::WriteUnit(const ServiceConfig& config,
                                      const std::string& description) const {
    return ReplaceFileText(UnitFile(config.name), ServiceUnitText(config, description), 0644);
}

int SystemdServiceManager::Exists(const std::string& name) {
    // An invalid name is reported as not existing, so every caller that checks Exists first builds
    // file paths only from valid names.
    if (!ValidServiceName(name)) return kErrorDoesNotExist;
    struct stat st {};
    // lstat checks the unit file's own entry, so a symbolic link counts even when its target is
    // missing.
    return ::lstat(UnitFile(name).c_str(), &st) == 0 ? 0 : kErrorDoesNotExist;
}

int SystemdServiceManager::Install(const ServiceConfig& config) {
    if (!ValidServiceName(config.name)) return kErrorInvalidName;
    if (!ServiceRecordsWritable()) return kErrorAccessDenied;
    if (Exists(config.name) == 0) return kErrorExists;
    // created tells whether EnsureServiceAccount made the account, so a failed write removes only
    // an account made here.
    bool created = false;
    if (!config.account.empty()) {
        if (const int error = EnsureServiceAccount(config.account, created, &messages_); error != 0)
            return error;
        // Handing the folder over needs root; run by another user the folder keeps its owner.
        if (!config.ownedFolder.empty() && ::geteuid() == 0)
            GiveFolderToAccount(config.ownedFolder, config.account);
    }
    // If the unit or the record cannot be written, the unit file and any account made here are
    // removed and access denied is reported.
    if (!WriteUnit(config, {}) || !WriteServiceRecord(config.name, config, created)) {
        ::unlink(UnitFile(config.name).c_str());
        if (created) RemoveServiceAccount(config.account, &messages_);
        return kErrorAccessDenied;
    }
    // systemd sees the new file only after the reload, which must come before enable; a failure
    // from here on leaves the written files in place.
    if (Systemctl({"daemon-reload"}) != 0) return kErrorServiceSpecific;
    if (config.autoStart && Systemctl({"enable", config.name + ".service"}) != 0)
        return kErrorServiceSpecific;
    return 0;
}

// The arguments are not used: the unit's ExecStart alone decides how the server starts.
int SystemdServiceManager::Start(const std::string& name, const std::vector<std::string>&) {
    if (const int error = Exists(name); error != 0) return error;
    ServiceStatus status;
    // A failed query does not prevent the start; only a confirmed running state does.
    if (Query(name, status) == 0 && status.state == kServiceRunning) return kErrorAlreadyRunning;
    // With --no-block systemctl returns once the job is queued, so 0 means the start was
    // requested, not finished.
    return Systemctl({"start", "--no-block", name + ".service"}) == 0 ? 0 : kErrorServiceSpecific;
}

int SystemdServiceManager::Stop(const std::string& name, ServiceStatus& status) {
    status = {};
    if (const int error = Exists(name); error != 0) return error;
    // Only a confirmed stopped state is refused; a failed query still goes on to the stop.
    if (Query(name, status) == 0 && status.state == kServiceStopped) return kErrorNotActive;
    if (Systemctl({"stop", "--no-block", name + ".service"}) != 0) return kErrorServiceSpecific;
    // The stop is not waited for, so the caller gets stop-pending with the usual wait hint and
    // follows up with Query.
    status.state = kServiceStopPending;
    status.waitHint = kStopWaitHintMs;
    return 0;
}

int SystemdServiceManager::Query(const std::string& name, ServiceStatus& status) {
    status = {};
    if (const int error = Exists(name); error != 0) return error;
    std::string output;
    if (Systemctl({"show", "--property=ActiveState", "--value", name + ".service"}, &output) != 0)
        return kErrorServiceSpecific;
    const std::string state = Trimmed(output);
    // inactive, failed, an empty answer and any state not named here all count as stopped.
    if (state == "active" || state == "reloading")
        status.state = kServiceRunning;
    else if (state == "activating")
        status.state = kServiceStartPending;
    else if (state == "deactivating")
        status.state = kServiceStopPending;
    else
        status.state = kServiceStopped;
    if (status.state == kServiceStopPending) status.waitHint = kStopWaitHintMs;
    return 0;
}

int SystemdServiceManager::Remove(const std::string& name) {
    if (const int error = Exists(name); error != 0) return error;
    // The record is read before it is deleted, so whether the account was made by Install is still
    // known at the end.
    const auto record = ReadServiceRecord(name);
    Systemctl({"disable", name + ".service"});
    // The disable result is not checked; a unit file that cannot be removed ends the removal,
    // leaving the record and the account.
    if (::unlink(UnitFile(name).c_str()) != 0) return kErrorAccessDenied;
    Systemctl({"daemon-reload"});
    DeleteServiceRecord(name);
    if (record && record->accountCreated) RemoveServiceAccount(record->account, &messages_);
    return 0;
}

void SystemdServiceManager::DescriptionChanged(const std::string& name, const std::string& text) {
    // Unknown services, units that cannot be read and empty units are left alone, and systemd
    // reloads only after a successful rewrite.
    if (Exists(name) != 0) return;
    // Only the description changes; the rest of the unit stays as Install wrote it.
    const std::string unit = ReadText(UnitFile(name));
    if (unit.empty()) return;
    if (ReplaceFileText(UnitFile(name), WithDescription(unit, text), 0644))
        Systemctl({"daemon-reload"});
}

int SystemdServiceManager::ProcessId(const std::string& name, pid_t& pid) {
    pid = 0;
    if (const int error = Exists(name); error != 0) return error;
    std::string output;
    if (Systemctl({"show", "--property=MainPID", "--value", name + ".service"}, &output) != 0)
        return kErrorServiceSpecific;
    const std::string text = Trimmed(output);
    // Only one to nine digits are accepted, so stol can neither throw nor overflow pid_t; "0",
    // systemd's answer without a main process, gives not active.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return kErrorServiceSpecific;
    pid = static_cast<pid_t>(std::stol(text));
    return pid > 0 ? 0 : kErrorNotActive;
}

}  // namespace tavo::platform
