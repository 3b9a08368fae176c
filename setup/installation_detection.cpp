#include "setup/installation_detection.h"

#include <optional>

#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/version_text.h"
#include "platform/registry.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/unfinished_installation.h"

namespace tavo {
namespace {

constexpr char kMySqlKey[] = "\\Software\\MySQL AB";
constexpr char kMySql50Key[] = "\\Software\\MySQL AB\\MySQL Server 5.0";
constexpr char kMySql51Key[] = "\\Software\\MySQL AB\\MySQL Server 5.1";

const char* YesNo(bool value) {
    return value ? "Ja" : "Nein";
}

// A string value of a machine key; nothing when the key is missing, does not open or the
// value is missing or empty (an empty path would name the working folder).
std::optional<std::string> MachineValue(std::string_view key, const std::string& name) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    if (!reg.KeyExists(path) || !reg.OpenKeyReadOnly(path)) return std::nullopt;
    auto value = reg.ReadString(name);
    reg.CloseKey();
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// An entry whose installation was interrupted names nothing finished: a new installation
// completes it (the removal still finds it).
bool UnfinishedForInstallation(std::string_view key) {
    if (!SetupState.installMode || !InstallationUnfinished(key)) return false;
    WriteLog("Unterbrochene Installation wird fortgesetzt: " + std::string(key));
    return true;
}

bool MachineKeyExists(const std::string& key) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    return reg.KeyExists(key);
}

// Whether a registered folder holds an installation: its program file, or for a removal also
// its uninstall list alone (a removal cut off after the program went, finished by the next).
bool HoldsInstallation(const std::string& folder, const std::string& program) {
    if (FileExistsW(folder + program)) return true;
    return !SetupState.installMode && FileExistsW(folder + "install.log");
}

// For a removal, an entry whose folder is gone or empty: a removal cut off after its list and
// files went, before the entry did. The next removal takes it, so that the entry goes too.
bool LeftByCutRemoval(const std::string& folder) {
    return !SetupState.installMode && (!FolderExists(folder) || FolderIsEmpty(folder));
}

// The folder of a product registered under key, when it holds the installation.
std::optional<std::string> InstalledProgramFolder(std::string_view key,
                                                  const std::string& program) {
    const auto value = MachineValue(key, "Pfad");
    if (!value || UnfinishedForInstallation(key)) return std::nullopt;
    const std::string folder = NormalizeFolder(*value);
    if (!HoldsInstallation(folder, program) && !LeftByCutRemoval(folder)) return std::nullopt;
    return folder;
}

void FindProducts() {
    if (const auto folder = InstalledProgramFolder(kProductUninstallKey, ProductProgramName())) {
        SetupState.softwarePath = *folder;
        SetupState.productFound = true;
        SetupState.ownProductFound = true;
        CompareInstalledVersion(FileVersionText(*folder + ProductProgramName(), true));
        // An interrupted update is run again, whatever the program file already is.
        if (SetupState.installMode && UpdateUnfinished(kProductUninstallKey)) {
            WriteLog("Unterbrochenes Update wird fortgesetzt");
            SetupState.setupNewer = true;
            SetupState.sameVersion = false;
        }
    }
    // With both installed the sibling's values win.
    if (const auto folder = InstalledProgramFolder(kSiblingUninstallKey, SiblingProgramName())) {
        SetupState.softwarePath = *folder;
        SetupState.productFound = true;
        SetupState.siblingFound = true;
        CompareInstalledVersion(FileVersionText(*folder + SiblingProgramName(), true));
    }
    WriteLog(std::string("WexaTavo/WexaSarn:") + YesNo(SetupState.ownProductFound) + "/" +
             YesNo(SetupState.siblingFound));
    if (SetupState.productFound) WriteLog("Softwarepfad:" + SetupState.softwarePath);
}

void TakeServer(const std::string& folder) {
    SetupState.serverPath = folder;
    SetupState.serverFound = true;
}

void FindServer() {
    const std::string program = ServerProgramPath();
    if (MachineKeyExists(kMySqlKey)) {
        // The 5.0 location is tested as read: without its trailing separator it is missed.
        if (const auto location = MachineValue(kMySql50Key, "Location");
            location && FileExistsW(*location + program))
            TakeServer(NormalizeFolder(*location));
        if (const auto location = MachineValue(kMySql51Key, "Location")) {
            const std::string folder = NormalizeFolder(*location);
            if (FileExistsW(folder + program)) TakeServer(folder);
        }
    }
    if (!SetupState.serverFound && !UnfinishedForInstallation(kServerUninstallKey)) {
        if (const auto path = MachineValue(kServerUninstallKey, "Pfad")) {
            const std::string folder = NormalizeFolder(*path);
            // A removal cut off while the data went has left its data folder alone.
            if (HoldsInstallation(folder, program) || LeftByCutRemoval(folder) ||
                (!SetupState.installMode && FolderExists(folder + "data/")))
                TakeServer(folder);
        }
    }
    WriteLog(std::string("MySQL: ") + YesNo(SetupState.serverFound));
    if (SetupState.serverFound) WriteLog("MySQLpfad: " + SetupState.serverPath);
}

void ClearDetection() {
    SetupState.productFound = false;
    SetupState.siblingFound = false;
    SetupState.ownProductFound = false;
    SetupState.setupNewer = false;
    SetupState.sameVersion = false;
    SetupState.softwarePath.clear();
    SetupState.serverFound = false;
    SetupState.serverPath.clear();
}

}  // namespace

void CompareInstalledVersion(const std::string& installedVersion) {
    SetupState.setupNewer = IsNewerVersion(SetupState.setupVersion, installedVersion);
    SetupState.sameVersion = installedVersion == SetupState.setupVersion;
    const char* result = SetupState.sameVersion ? "gleich" : SetupState.setupNewer ? "älter" : "ja";
    WriteLog(installedVersion + " neuer? - " + result);
}

void checkinstalliert() {
    WriteLog("checkinstalliert", 1);
    ClearDetection();
    FindProducts();
    FindServer();
    WriteLog("checkinstalliert", -1);
}

std::string InstallBlockedText() {
    if (SetupState.siblingFound)
        return "Aus Kompatibilitätsgründen können Sie nicht Tavo auf Sarn installieren";
    if (!SetupState.productFound || SetupState.setupNewer) return {};
    if (SetupState.sameVersion)
        return "Diese Version von %a ist bereits aktuell.|" + SetupState.longName;
    return "Es ist bereits eine aktuellere Version von %a installiert worden.|" +
           SetupState.longName;
}

}  // namespace tavo
