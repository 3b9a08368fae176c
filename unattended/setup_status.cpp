/*
 * Builds the JSON report of what is installed, from registry entries and files only.
 * SetupStatusJson assembles one part each for the setup file and its signer, the product, the
 * sibling, the database server with its port and service, and the server's data folder. Each
 * installation's folder comes from the "Pfad" value of its uninstall key, and later checks append
 * file names to that folder. A value that cannot be read becomes JSON null instead of failing the
 * report.
 */
#include "unattended/setup_status.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "foundation/folder_ops.h"
#include "foundation/json_text.h"
#include "foundation/text.h"
#include "foundation/version_text.h"
#include "install/server/server_port.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "platform/service_record.h"
#include "setup/installed_product.h"
#include "setup/kept_server_data.h"
#include "setup/setup_version.h"
#include "setup/unfinished_installation.h"
#include "setup/update_signer.h"

namespace tavo {
namespace {

constexpr char kServiceName[] = "MySQL5";

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> EntryFolder(std::string_view key) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    // A missing key, or a missing or empty Pfad value, all give no folder.
    if (!reg.KeyExists(path) || !reg.OpenKeyReadOnly(path)) return std::nullopt;
    const auto value = reg.ReadString("Pfad");
    if (!value || value->empty()) return std::nullopt;
    return NormalizeFolder(*value);
}

// One installation as its uninstall entry and its program file say.
JsonObject Installation(std::string_view key, const std::string& program,
                        const std::string& versionFile) {
    JsonObject part;
    const auto folder = EntryFolder(key);
    // An unfinished installation counts as not installed, even when its program file is already
    // there.
    const bool running = folder && InstallationUnfinished(key);
    // Both checks need the entry's folder. Without one, installed is false and version and folder
    // are null.
    const bool present = folder && IsFile(*folder + program);
    part.Flag("installed", present && !running);
    // The version is read only when the program file is present, so a version file in a folder
    // without the program gives null.
    if (present && IsFile(*folder + versionFile))
        part.Text("version", FileVersionText(*folder + versionFile, true));
    else
        part.Null("version");
    if (folder)
        part.Text("folder", *folder);
    else
        part.Null("folder");
    part.Flag("installationRunning", running);
    part.Flag("updateRunning", folder && UpdateUnfinished(key));
    return part;
}

const char* StateName(std::uint32_t state) {
    switch (state) {
        case platform::kServiceRunning:
            return "running";
        case platform::kServiceStopped:
            return "stopped";
        case platform::kServiceStartPending:
            return "starting";
        case platform::kServiceStopPending:
            return "stopping";
        default:
            return "unknown";
    }
}

std::string ServiceJson() {
    JsonObject service;
    service.Text("name", kServiceName);
    // registered depends only on the state, so a service whose record cannot be read is still
    // registered, with account null.
    const auto state = platform::ServiceStateToRead(kServiceName);
    const auto record = platform::ReadServiceRecord(kServiceName);
    service.Flag("registered", state.has_value());
    if (state)
        service.Text("state", StateName(*state));
    else
        service.Null("state");
    // An empty account is the setup's own (a setup run without root).
    if (record && !record->account.empty())
        service.Text("account", record->account);
    else
        service.Null("account");
    service.Flag("accountCreatedBySetup", record && record->accountCreated);
    return service.Close();
}

// The port in the server's my.ini ([mysqld] port=), else the server's default.
int ConfiguredPort(const std::string& serverDir) {
    // A missing file leaves the stream failed, so the loop never runs and the default port is
    // returned.
    std::ifstream file(serverDir + "my.ini");
    std::string line;
    bool inServer = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Matching is done in lowercase, so [MYSQLD] and "PORT = 3307" are recognised too.
        const std::string lower = LowerCase(Trim(line));
        if (!lower.empty() && lower[0] == '[') {
            // Any other section header ends the [mysqld] block, so a port under [client] is
            // ignored.
            inServer = lower == "[mysqld]";
            continue;
        }
        if (!inServer || lower.rfind("port", 0) != 0) continue;
        const auto equals = lower.find('=');
        // The prefix test alone would also accept a key such as portx; here the name before '='
        // must be exactly port.
        if (equals == std::string::npos || Trim(lower.substr(0, equals)) != "port") continue;
        const std::string value = Trim(lower.substr(equals + 1));
        // A non-numeric value is skipped, so a later port line in the block may still decide; if
        // none does, the default is returned.
        if (!value.empty() && value.size() <= 5 &&
            value.find_first_not_of("0123456789") == std::string::npos)
            return std::stoi(value);
    }
    return kDefaultServerPort;
}

std::string ServerJson() {
    JsonObject server = Installation(kServerUninstallKey, ServerProgramPath(),
                                     platform::ExecutableName("tavosetup"));
    const auto folder = EntryFolder(kServerUninstallKey);
    // The port is given only when my.ini exists in the entry's folder; otherwise it is null, not
    // the default.
    if (folder && IsFile(*folder + "my.ini"))
        server.Number("port", ConfiguredPort(*folder));
    else
        server.Null("port");
    server.Raw("service", ServiceJson());
    return server.Close();
}

// Whether a folder holds anything: nothing when it cannot be read.
std::optional<bool> HoldsAnything(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string DataJson() {
    const auto kept = ReadKeptServerData();
    const auto folder = EntryFolder(kServerUninstallKey);
    JsonObject data;
    // The live uninstall entry wins. Without it, the folder recorded for data kept by a removal is
    // used, so kept databases stay visible after the server is gone.
    const std::string serverDir = folder ? *folder : kept ? kept->serverDir : std::string();
    // When neither source knows a folder, exists is false and every other field is null.
    if (serverDir.empty()) {
        for (const char* name : {"folder", "owner", "holdsDatabases"}) data.Null(name);
        data.Flag("exists", false).Null("kept");
        return data.Close();
    }
    const std::string dataDir = serverDir + "data/";
    struct stat st {};
    // lstat does not follow links, so a symbolic link named data counts as no data folder.
    const bool exists = ::lstat((serverDir + "data").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    data.Text("folder", dataDir).Flag("exists", exists);
    if (exists) {
        const passwd* owner = ::getpwuid(st.st_uid);
        data.Text("owner", owner ? std::string(owner->pw_name) : std::to_string(st.st_uid));
        const auto holds = HoldsAnything(dataDir);
        if (holds)
            data.Flag("holdsDatabases", *holds);
        else
            data.Null("holdsDatabases");
    } else {
        // A data folder that does not exist holds nothing, so holdsDatabases is false, not null.
        data.Null("owner").Flag("holdsDatabases", false);
    }
    // Databases that a removal kept, with the account it kept for them.
    if (kept && kept->serverDir == serverDir)
        data.Raw("kept", JsonObject()
                             .Text("account", kept->account)
                             .Flag("accountCreatedBySetup", kept->accountCreated)
                             .Close());
    else
        data.Null("kept");
    return data.Close();
}

std::string SetupJson() {
    JsonObject setup;
    setup.Text("version", ReadSetupVersion());
    setup.Text("file", platform::ProgramFile());
    // Who signed this setup file, and the signer the installed product was recorded with: an
    // update is accepted only from that key or its named successor.
    const SignerStatus signer = SetupSignerStatus();
    JsonObject signature;
    if (signer.fingerprint.empty())
        signature.Null("fingerprint");
    else
        signature.Text("fingerprint", signer.fingerprint);
    signature.Text("verdict", signer.verdict).Flag("testKey", signer.testKey);
    if (signer.installedFingerprint.empty())
        signature.Null("installedProduct");
    else
        signature.Text("installedProduct", signer.installedFingerprint);
    setup.Raw("signer", signature.Close());
    return setup.Close();
}

}  // namespace

std::string SetupStatusJson() {
    JsonObject status;
    status.Number("format", 1);
    status.Raw("setup", SetupJson());
    status.Raw(
        "product",
        Installation(kProductUninstallKey, ProductProgramName(), ProductProgramName()).Close());
    status.Raw(
        "sibling",
        Installation(kSiblingUninstallKey, SiblingProgramName(), SiblingProgramName()).Close());
    status.Raw("server", ServerJson());
    status.Raw("data", DataJson());
    return status.Close();
}

}  // namespace tavo
