#include "uninstall/server_removal.h"

#include <array>

#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/wait.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "services/dienst.h"
#include "shell/installed_product.h"
#include "shell/step_list.h"
#include "uninstall/install_log.h"

namespace tavo {
namespace {

constexpr char kServiceName[] = "MySQL5";
constexpr std::int64_t kAfterStopMs = 5000;
constexpr std::int64_t kAfterRemoveMs = 1000;

// The data, relative to the server folder, without regard to case. First the databases and
// logs the setup has always named, then what the carried server writes by itself: its Aria
// and recovery logs, InnoDB's files (Windows' "ib*.*" matches names without a dot too), the
// pid and upgrade marks, the tables of the product database in every engine, and the files
// of its own system databases that appeared after the installation.
constexpr std::array kDataPatterns{
    "data/zarvek/*.frm",
    "data/zarvek/*.myd",
    "data/zarvek/*.myi",
    "data/zarvek/*.opt",
    "data/zarvek/*.trn",
    "data/wexa/*.frm",
    "data/wexa/*.myd",
    "data/wexa/*.myi",
    "data/wexa/*.opt",
    "data/wexa/*.trn",
    "data/wexa/*.trg",
    "data/*.err",
    "data/mysql-bin.*",
    "data/ib*",
    "data/zarvek/*.ibd",
    "data/zarvek/*.mad",
    "data/zarvek/*.mai",
    "data/wexa/*.ibd",
    "data/wexa/*.mad",
    "data/wexa/*.mai",
    "data/wexa/*.par",
    "data/aria_log.*",
    "data/aria_log_control",
    "data/ddl_recovery*.log",
    "data/*.pid",
    "data/mysql_upgrade_info",
    "data/multi-master.info",
    "data/tc.log",
    "data/*.log",
    "data/mysql/*",
    "data/performance_schema/*",
    "data/sys/*",
};

// The server's own databases, emptied by the patterns above.
constexpr std::array kSystemDatabases{"data/mysql/", "data/performance_schema/", "data/sys/"};

void RemoveService() {
    TDienst dienst(kServiceName);
    dienst.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!dienst.Open()) {
        AddStep("Datenbank ist nicht registriert", kStepOk);
        return;
    }
    if (dienst.IsRunning()) {
        AddStep(std::string("Stoppen der Datenbank %a|") + kServiceName, kStepOpen);
        if (dienst.Stop()) AddStep("", kStepOk);
        WaitMs(platform::ScaledServiceWait(kAfterStopMs));
    }
    if (dienst.IsStopped()) {
        AddStep("Diensteintrag entfernt: %a|" + YesNoText(dienst.Remove()), kStepNone);
        WaitMs(platform::ScaledServiceWait(kAfterRemoveMs));
    }
}

void RemoveData(const std::string& serverPath) {
    AddStep("Daten löschen...", kStepNone);
    for (const char* pattern : kDataPatterns) DeleteMatchingFiles(serverPath + pattern);
    for (const char* database : kSystemDatabases)
        if (FolderExists(serverPath + database)) RemoveEmptyDirectory(serverPath + database);
    RemoveEmptyDirectory(serverPath + "data/wexa/");
    RemoveEmptyDirectory(serverPath + "data/");
    RemoveEmptyDirectory(serverPath);
}

void RemoveUninstallEntry() {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key = UninstallKey(kServiceName);
    if (!reg.KeyExists(key))
        AddStep("Uninstalleintrag von MySQL existiert nicht", kStepOk);
    else if (reg.DeleteKey(key))
        AddStep("Uninstalleintrag von MySQL aus Registry gelöscht", kStepOk);
    else
        AddStep("Konnte Uninstalleintrag von MySQL nicht aus der Registry löschen", kStepOpen);
}

}  // namespace

bool RemoveDatabaseServer(const std::string& serverPath, bool removeData) {
    AddStep("MySQL deinstallieren...", kStepNone);
    RemoveService();
    AddStep("Dateien löschen...", kStepNone);
    // The list names the data files the server came with; without the user's word they stay,
    // or the databases left behind could not be opened again.
    const bool filesDeleted =
        ProcessInstallLog(serverPath + "install.log", removeData ? "" : serverPath + "data/");
    WriteLog("Data löschen: " + YesNoText(removeData));
    if (removeData) RemoveData(serverPath);
    if (!filesDeleted) AddStep("Es sind Fehler beim Löschen aufgetreten", kStepOpen);
    RemoveUninstallEntry();
    WriteLog("MySQL entfernt");
    return true;
}

void RemoveEmptyDirectory(const std::string& dir) {
    RemoveFolder(dir);
    if (FolderExists(dir))
        AddStep("Verzeichnis %a ist nicht leer|" + dir, kStepOpen);
    else
        AddStep("Verzeichnis %a gelöscht.|" + dir, kStepOk);
}

}  // namespace tavo
