/*
 * Keeps each service's record as values under the machine registry's Services key and converts
 * between those values and ServiceRecord. Reading fills missing values with defaults: the display
 * name falls back to the service name and Start to on demand. "LocalSystem" is turned back into
 * the empty account. Writing lays down all the values together and deletes the key again when any
 * write fails, so no half-written record is left.
 */
#include "platform/service_record.h"

#include "platform/registry.h"

namespace tavo::platform {
namespace {

constexpr char kServicesKey[] = "\\SYSTEM\\CurrentControlSet\\Services";
constexpr char kLocalSystem[] = "LocalSystem";

}  // namespace

std::string ServiceRecordKey(const std::string& name) {
    return std::string(kServicesKey) + "\\" + name;
}

bool ValidServiceName(const std::string& name) {
    // The name becomes a single registry key below Services and, in the supervisor, part of pid
    // and log file names, so it must stay one path component.
    return !name.empty() && name.size() <= 256 && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

std::string ServiceWorkingFolder(const std::string& program) {
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "/";
    // Example: "/opt/tavo/bin/server" gives "/opt/tavo/bin/", which ends in "/bin/" and is cut at
    // size-4 to "/opt/tavo/". "/srv/tavo/server" keeps "/srv/tavo/", and a bare "server" gives
    // "/". The size check guarantees the five characters compared exist.
    std::string folder = program.substr(0, slash + 1);
    if (folder.size() > 4 && folder.compare(folder.size() - 5, 5, "/bin/") == 0)
        folder.erase(folder.size() - 4);
    return folder;
}

bool ServiceRecordsWritable() {
    Registry reg(RegHive::LocalMachine);
    return reg.OpenKey(kServicesKey, true);
}

std::optional<ServiceRecord> ReadServiceRecord(const std::string& name) {
    if (!ValidServiceName(name)) return std::nullopt;
    Registry reg(RegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly(ServiceRecordKey(name))) return std::nullopt;
    ServiceRecord record;
    record.imagePath = reg.ReadString("ImagePath").value_or("");
    record.displayName = reg.ReadString("DisplayName").value_or(name);
    record.account = reg.ReadString("ObjectName").value_or("");
    if (record.account == kLocalSystem) record.account.clear();
    record.description = reg.ReadString("Description").value_or("");
    // A Start value that is missing or anything but 2 reads as on demand.
    record.autoStart = reg.ReadInteger("Start").value_or(3) == 2;
    record.accountCreated = reg.ReadInteger("AccountCreated").value_or(0) == 1;
    // DeleteFlag set to 1 marks a running service whose deletion waits for its process to end.
    record.deleteFlag = reg.ReadInteger("DeleteFlag").value_or(0) == 1;
    return record;
}

bool WriteServiceRecord(const std::string& name, const ServiceConfig& config, bool accountCreated) {
    Registry reg(RegHive::LocalMachine);
    if (!reg.OpenKey(ServiceRecordKey(name), true)) return false;
    const bool written =
        reg.WriteString("ImagePath", config.commandLine) &&
        reg.WriteInteger("Start", config.autoStart ? 2 : 3) &&
        reg.WriteInteger("Type", config.interactive ? 0x110 : 0x10) &&
        reg.WriteInteger("ErrorControl", 1) && reg.WriteString("DisplayName", config.displayName) &&
        reg.WriteString("ObjectName", config.account.empty() ? kLocalSystem : config.account) &&
        reg.WriteInteger("AccountCreated", accountCreated ? 1 : 0);
    if (!written) reg.DeleteKey(ServiceRecordKey(name));
    return written;
}

bool MarkServiceForDeletion(const std::string& name) {
    Registry reg(RegHive::LocalMachine);
    return reg.OpenKey(ServiceRecordKey(name), false) && reg.WriteInteger("DeleteFlag", 1);
}

bool SetServiceAccountCreated(const std::string& name, bool created) {
    if (!ValidServiceName(name)) return false;
    Registry reg(RegHive::LocalMachine);
    return reg.OpenKey(ServiceRecordKey(name), false) &&
           reg.WriteInteger("AccountCreated", created ? 1 : 0);
}

bool DeleteServiceRecord(const std::string& name) {
    Registry reg(RegHive::LocalMachine);
    return reg.DeleteKey(ServiceRecordKey(name));
}

}  // namespace tavo::platform
