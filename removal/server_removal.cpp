#include "removal/server_removal.h"

#include <fnmatch.h>

#include <array>

#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "removal/folder_handle.h"
#include "removal/install_log.h"
#include "services/dienst.h"
#include "services/server_log.h"
#include "services/service_wait.h"
#include "setup/installed_product.h"
#include "setup/kept_server_data.h"
#include "setup/step_list.h"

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
    // What the server keeps of the product's databases by itself: the copy of a MyISAM data
    // file it repaired ("<table>.MYD-<time>.BAK"), a repair's temporary data file, temporary
    // tables, the socket a killed server left, and its own temporary folder.
    "data/wexa/*.bak",
    "data/zarvek/*.bak",
    "data/wexa/*.tmd",
    "data/zarvek/*.tmd",
    "data/wexa/#sql*",
    "data/zarvek/#sql*",
    "data/#sql*",
    "data/*.sock*",
    "tmp/*",
    // The one folder in which the server reads and writes files for SQL, and the server's TLS
    // key and certificates (the data go with them: the PCs' copies of the authority would
    // trust nothing else).
    "files/*",
    "ssl/*",
};

// The server's own databases, emptied by the patterns above.
constexpr std::array kSystemDatabases{"data/mysql/", "data/performance_schema/", "data/sys/"};

void ReportFolder(const std::string& dir, bool stays) {
    if (stays)
        AddStep("Verzeichnis %a ist nicht leer|" + dir, kStepOpen);
    else
        AddStep("Verzeichnis %a gelöscht.|" + dir, kStepOk);
}

void RemoveService() {
    TDienst dienst(kServiceName);
    dienst.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!dienst.Open()) {
        AddStep("Datenbank ist nicht registriert", kStepOk);
        return;
    }
    // The waits end as soon as the service has stopped or its record is gone.
    if (dienst.IsRunning()) {
        AddStep(std::string("Stoppen der Datenbank %a|") + kServiceName, kStepOpen);
        if (dienst.Stop()) AddStep("", kStepOk);
        WaitForServiceState(std::string("das Ende des Dienstes ") + kServiceName, kAfterStopMs,
                            [&dienst] { return dienst.State() == platform::kServiceStopped; });
    }
    if (dienst.IsStopped()) {
        AddStep("Diensteintrag entfernt: %a|" + YesNoText(dienst.Remove()), kStepNone);
        WaitForServiceState(
            std::string("das Löschen des Diensteintrags ") + kServiceName, kAfterRemoveMs, [] {
                TDienst probe(kServiceName);
                return !probe.Open() && probe.LastErrorCode == platform::kErrorDoesNotExist;
            });
    }
}

// Deletes the entries of one folder of the server that match a pattern, never entering a link
// and never deleting through one: an account that owns the data folder (the server's) cannot
// turn the removal onto another folder. Failures are silent, as the pattern step always was.
void DeleteMatching(const FolderHandle& server, const std::string& serverPath,
                    const std::string& mask) {
    const size_t slash = mask.rfind('/');
    const std::string folder = mask.substr(0, slash + 1);
    const std::string pattern = mask.substr(slash + 1);
    const FolderHandle dir = server.Below(folder);
    for (const std::string& name : dir.Names()) {
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
        if (dir.KindOf(name) == EntryKind::Folder) continue;
        const bool deleted = dir.RemoveEntry(name);
        WriteLog("myDeleteFileW:" + serverPath + folder + name + " :" + (deleted ? "yes" : "no"));
    }
}

// The folder that holds a folder of the server (reached without links), and its name.
struct ServerPlace {
    FolderHandle holder;
    std::string name;
};

ServerPlace PlaceOf(const FolderHandle& server, const std::string& relative) {
    const std::string bare = relative.substr(0, relative.size() - 1);
    const size_t slash = bare.rfind('/');
    if (slash == std::string::npos) return {server.Below(""), bare};
    return {server.Below(bare.substr(0, slash)), bare.substr(slash + 1)};
}

// RemoveEmptyDirectory for a folder of the server; a link in its place stays and is told.
void RemoveEmptyServerFolder(const FolderHandle& server, const std::string& serverPath,
                             const std::string& relative) {
    const ServerPlace place = PlaceOf(server, relative);
    place.holder.RemoveFolder(place.name);
    ReportFolder(serverPath + relative, place.holder.KindOf(place.name) != EntryKind::Missing);
}

void RemoveData(const std::string& serverPath) {
    AddStep("Daten löschen...", kStepNone);
    const FolderHandle server = FolderHandle::Open(serverPath, true);
    for (const char* pattern : kDataPatterns) DeleteMatching(server, serverPath, pattern);
    for (const char* database : kSystemDatabases)
        if (const ServerPlace place = PlaceOf(server, database);
            place.holder.KindOf(place.name) != EntryKind::Missing)
            RemoveEmptyServerFolder(server, serverPath, database);
    RemoveEmptyServerFolder(server, serverPath, "data/wexa/");
    // The server's temporary folder: its list line came before the files in it went.
    for (const char* own : {"tmp", "files", "ssl"})
        if (server.KindOf(own) != EntryKind::Missing)
            RemoveEmptyServerFolder(server, serverPath, std::string(own) + "/");
    RemoveEmptyServerFolder(server, serverPath, "data/");
    RemoveEmptyDirectory(serverPath);
}

// The files that make the server ours, whatever its list says.
bool ServerFilesStay(const std::string& serverPath) {
    const FolderHandle server = FolderHandle::Open(serverPath, true);
    const ServerPlace program = PlaceOf(server, ServerProgramPath() + "/");
    return program.holder.KindOf(program.name) != EntryKind::Missing ||
           server.KindOf("my.ini") != EntryKind::Missing ||
           server.KindOf("install.log") != EntryKind::Missing;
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
    // Databases that stay keep the account that owns them, or nobody could open them again;
    // while that cannot be made sure, the service stays.
    if (!removeData && FolderExists(serverPath + "data/") &&
        !KeepServerAccount(serverPath, kServiceName))
        return false;
    RemoveService();
    AddStep("Dateien löschen...", kStepNone);
    // The list names the data files the server came with; without the user's word they stay,
    // or the databases left behind could not be opened again.
    const ListResult list =
        RemoveByInstallLog(serverPath + "install.log", removeData ? "" : serverPath + "data/");
    WriteLog("Data löschen: " + YesNoText(removeData));
    if (removeData) RemoveData(serverPath);
    if (removeData && !FolderExists(serverPath + "data/")) ForgetKeptServerDataOf(serverPath);
    // The entry stays while files of the server do, whatever the list said (a list cut short
    // by a power cut names less than there is), so the removal can be repeated; it goes last,
    // after everything it stands for.
    const bool filesStay = ServerFilesStay(serverPath);
    // A list gone with nothing of the server left: an earlier removal was cut off after it.
    const bool finishedBefore = list == ListResult::Missing && !filesStay;
    if (list != ListResult::Done && !finishedBefore)
        AddStep("Es sind Fehler beim Löschen aufgetreten", kStepOpen);
    if (filesStay) {
        AddStep("Uninstalleintrag von MySQL bleibt erhalten", kStepError);
    } else {
        // What was deleted is on the disk before the entry that names it goes: after a power
        // cut, files would come back that no entry finds.
        platform::SyncFileSystemOf(serverPath);
        // The rule goes with the server it rotates the log of; the log itself stays.
        const std::string rule = ServerLogRotateRuleFile(kServiceName);
        if (FileExistsW(rule))
            AddStep("Protokollrotation entfernt: %a|" + rule,
                    RemoveServerLogRotateRule(kServiceName) ? kStepOk : kStepOpen);
        RemoveUninstallEntry();
    }
    WriteLog("MySQL entfernt");
    return true;
}

void RemoveEmptyDirectory(const std::string& dir) {
    RemoveFolder(dir);
    ReportFolder(dir, FolderExists(dir));
}

}  // namespace tavo
