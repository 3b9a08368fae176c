/*
 * Reads the local server's port override from the environment and decides whether the service
 * "MySQL5" belongs to this setup's server. Ownership is checked in two steps: the uninstall
 * entry's "Pfad" value gives the server folder, and the first word of the service's image path
 * must equal that folder's server program. OwnServerHoldsPort adds a third step, asking
 * ProcessAloneListensOn about the service's process and the port. Each call reads the registry and
 * the service record anew.
 */
#include "install/server/server_port.h"

#include <cstdlib>
#include <string>

#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "platform/listening_socket.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "platform/service_record.h"
#include "setup/installed_product.h"

namespace tavo {

std::optional<int> ServerPortOverride() {
    const char* value = std::getenv("TAVO_SERVER_PORT");
    if (!value || !*value) return std::nullopt;
    const std::string text = value;
    // At most five digits keeps std::stoi from throwing, and the range check below rejects the
    // rest: "70000" passes here but fails there, while "08080" gives 8080.
    if (text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
        const int port = std::stoi(text);
        if (port >= 1 && port <= 65535) return port;
    }
    // Reached for text with other characters, more than five digits, or 0.
    WriteLog("TAVO_SERVER_PORT ist kein Port und bleibt unbeachtet: " + text);
    return std::nullopt;
}

int LocalServerPort(int chosen) {
    return ServerPortOverride().value_or(chosen);
}

namespace {

constexpr char kServiceName[] = "MySQL5";

std::optional<std::string> ServerEntryFolder() {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key(kServerUninstallKey);
    if (!reg.KeyExists(key) || !reg.OpenKeyReadOnly(key)) return std::nullopt;
    const auto folder = reg.ReadString("Pfad");
    reg.CloseKey();
    // An empty "Pfad" counts as no entry, so it can never match a program path.
    if (!folder || folder->empty()) return std::nullopt;
    return NormalizeFolder(*folder);
}

// The service's program is the server program of the folder the entry names.
bool ServiceRunsServerOf(const std::string& folder) {
    const auto record = platform::ReadServiceRecord(kServiceName);
    if (!record) return false;
    const std::vector<std::string> argv = platform::SplitParameters(record->imagePath);
    // A plain string comparison, so only the exact spelling of folder plus program matches.
    return !argv.empty() && argv.front() == folder + ServerProgramPath();
}

}  // namespace

bool OwnServerServiceRegistered() {
    const auto folder = ServerEntryFolder();
    return folder && ServiceRunsServerOf(*folder);
}

bool OwnServerHoldsPort(int port) {
    if (!OwnServerServiceRegistered()) return false;
    int error = 0;
    const auto manager = platform::OpenServiceManager(error);
    pid_t pid = 0;
    // The pid is used only when ProcessId returns 0.
    const bool own = manager && manager->ProcessId(kServiceName, pid) == 0 &&
                     platform::ProcessAloneListensOn(pid, port);
    if (own) WriteLog("Port " + std::to_string(port) + " gehört dem eigenen Datenbankdienst");
    return own;
}

}  // namespace tavo
