#include "platform/service_systemd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"
#include "platform/run_program.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// "%" starts a specifier in unit files; a literal one is doubled. Line breaks would start a
// new setting and are taken out.
std::string UnitValue(const std::string& text) {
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

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Writes a file beside its final name and renames it over.
bool ReplaceFile(const std::string& file, const std::string& text) {
    const std::string temp = file + ".new";
    ::unlink(temp.c_str());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return false;
    const bool written =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd.get()) == 0;
    fd.Reset();
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string ServiceUnitText(const ServiceConfig& config, const std::string& description) {
    const std::vector<std::string> argv = SplitParameters(config.commandLine);
    const std::string program = argv.empty() ? std::string() : argv[0];
    std::string unit =
        "[Unit]\nDescription=" + UnitValue(description.empty() ? config.displayName : description) +
        "\nAfter=network.target\n\n[Service]\n";
    unit += std::string("Type=") + (config.notifiesReady ? "notify" : "simple") + "\n";
    unit += "ExecStart=" + UnitValue(config.commandLine) + "\n";
    if (!config.account.empty()) unit += "User=" + UnitValue(config.account) + "\n";
    unit += "WorkingDirectory=" + UnitValue(ServiceWorkingFolder(program)) + "\n";
    unit += "TimeoutStopSec=" + std::to_string(kStopWaitHintMs / 1000) + "\n";
    if (config.autoStart) unit += "\n[Install]\nWantedBy=multi-user.target\n";
    return unit;
}

SystemdServiceManager::SystemdServiceManager(std::string unitFolder)
    : unitFolder_(std::move(unitFolder)) {}

int SystemdServiceManager::Systemctl(const std::vector<std::string>& args,
                                     std::string* output) const {
    return RunProgram("systemctl", args, output);
}

bool SystemdServiceManager::WriteUnit(const ServiceConfig& config,
                                      const std::string& description) const {
    return ReplaceFile(UnitFile(config.name), ServiceUnitText(config, description));
}

int SystemdServiceManager::Exists(const std::string& name) {
    if (!ValidServiceName(name)) return kErrorDoesNotExist;
    struct stat st {};
    return ::lstat(UnitFile(name).c_str(), &st) == 0 ? 0 : kErrorDoesNotExist;
}

int SystemdServiceManager::Install(const ServiceConfig& config) {
    if (!ValidServiceName(config.name)) return kErrorInvalidName;
    if (!ServiceRecordsWritable()) return kErrorAccessDenied;
    if (Exists(config.name) == 0) return kErrorExists;
    bool created = false;
    if (!config.account.empty()) {
        if (const int error = EnsureServiceAccount(config.account, created); error != 0)
            return error;
        if (!config.ownedFolder.empty() && ::geteuid() == 0)
            GiveFolderToAccount(config.ownedFolder, config.account);
    }
    if (!WriteUnit(config, {}) || !WriteServiceRecord(config.name, config, created)) {
        ::unlink(UnitFile(config.name).c_str());
        if (created) RemoveServiceAccount(config.account);
        return kErrorAccessDenied;
    }
    if (Systemctl({"daemon-reload"}) != 0) return kErrorServiceSpecific;
    if (config.autoStart && Systemctl({"enable", config.name + ".service"}) != 0)
        return kErrorServiceSpecific;
    return 0;
}

int SystemdServiceManager::Start(const std::string& name, const std::vector<std::string>&) {
    if (const int error = Exists(name); error != 0) return error;
    ServiceStatus status;
    if (Query(name, status) == 0 && status.state == kServiceRunning) return kErrorAlreadyRunning;
    return Systemctl({"start", "--no-block", name + ".service"}) == 0 ? 0 : kErrorServiceSpecific;
}

int SystemdServiceManager::Stop(const std::string& name, ServiceStatus& status) {
    status = {};
    if (const int error = Exists(name); error != 0) return error;
    if (Query(name, status) == 0 && status.state == kServiceStopped) return kErrorNotActive;
    if (Systemctl({"stop", "--no-block", name + ".service"}) != 0) return kErrorServiceSpecific;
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
    const auto record = ReadServiceRecord(name);
    Systemctl({"disable", name + ".service"});
    if (::unlink(UnitFile(name).c_str()) != 0) return kErrorAccessDenied;
    Systemctl({"daemon-reload"});
    DeleteServiceRecord(name);
    if (record && record->accountCreated) RemoveServiceAccount(record->account);
    return 0;
}

void SystemdServiceManager::DescriptionChanged(const std::string& name, const std::string& text) {
    const auto record = ReadServiceRecord(name);
    if (!record || Exists(name) != 0) return;
    ServiceConfig config;
    config.name = name;
    config.displayName = record->displayName;
    config.commandLine = record->imagePath;
    config.autoStart = record->autoStart;
    config.account = record->account;
    // The unit keeps how the program reports readiness.
    std::string unit;
    {
        UniqueFd fd(::open(UnitFile(name).c_str(), O_RDONLY | O_CLOEXEC));
        char buffer[4096];
        ssize_t n;
        while (fd.valid() && (n = ::read(fd.get(), buffer, sizeof buffer)) > 0)
            unit.append(buffer, static_cast<size_t>(n));
    }
    config.notifiesReady = unit.find("\nType=notify\n") != std::string::npos;
    if (WriteUnit(config, text)) Systemctl({"daemon-reload"});
}

int SystemdServiceManager::ProcessId(const std::string& name, pid_t& pid) {
    pid = 0;
    if (const int error = Exists(name); error != 0) return error;
    std::string output;
    if (Systemctl({"show", "--property=MainPID", "--value", name + ".service"}, &output) != 0)
        return kErrorServiceSpecific;
    const std::string text = Trimmed(output);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9)
        return kErrorServiceSpecific;
    pid = static_cast<pid_t>(std::stol(text));
    return pid > 0 ? 0 : kErrorNotActive;
}

}  // namespace tavo::platform
