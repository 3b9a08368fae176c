#include "install/server/database_server_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "foundation/app_info.h"
#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "install/program/install_list.h"
#include "install/program/setup_copy.h"
#include "install/server/kept_data_adoption.h"
#include "install/server/secure_server.h"
#include "install/server/server_config.h"
#include "install/server/server_port.h"
#include "install/server/server_service.h"
#include "install/server/server_tls.h"
#include "install/server/server_uninstall_entry.h"
#include "payload/carried_libraries.h"
#include "payload/payload_frames.h"
#include "payload/whole_file.h"
#include "platform/folder_access.h"
#include "platform/identity.h"
#include "platform/names.h"
#include "platform/root.h"
#include "platform/safe_folder.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/unique_fd.h"
#include "services/server_certificate.h"
#include "services/server_log.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"
#include "setup/unfinished_installation.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

constexpr char kDataFolder[] = "data/";
constexpr char kTempFolder[] = "tmp/";
constexpr mode_t kOwnerOnly = 0700;
constexpr mode_t kReadableFolder = 0755;
constexpr mode_t kReadableFile = 0644;
constexpr mode_t kReadableProgram = 0755;
constexpr char kSkippedReport[] = "Datei übersprungen: %a|";

// The setup's mode for a file or folder it wrote or made (opened without following links).
bool SetSetupMode(int fd, const struct stat& st, bool privateData) {
    const bool folder = S_ISDIR(st.st_mode);
    mode_t mode = st.st_mode & 07777;
    if (privateData)
        mode = folder ? kOwnerOnly : (mode & kOwnerOnly) | S_IRUSR | S_IWUSR;
    else if (platform::IsAdministrator())
        mode = folder ? kReadableFolder : ((mode & S_IXUSR) ? kReadableProgram : kReadableFile);
    return mode == (st.st_mode & 07777) || ::fchmod(fd, mode) == 0;
}

bool IsPrivateRelative(const std::string& relative) {
    for (const char* folder : {"data", "tmp", "files", "ssl"}) {
        const std::string name = folder;
        if (relative == name || relative.compare(0, name.size() + 1, name + "/") == 0) return true;
    }
    return false;
}

// The account-less check of the server folder's existing tree: a folder below it that another
// account owns or may change would let that account steer root's writes. The service
// account's own data and temporary folders are its by design.
std::string ForeignFolderBelow(const std::string& serverDir,
                               std::optional<uid_t> formerService = std::nullopt) {
    const platform::OpenedFolder top =
        platform::OpenSafeFolder(serverDir, platform::SetupFolderRules(false, false));
    if (!top.ok()) return top.refusal + "|" + top.refusedFolder;
    const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
    std::string found;
    platform::WalkTreeNoFollow(
        top.fd.get(), [&](int, const struct stat& st, const std::string& relative) {
            if (!S_ISDIR(st.st_mode) || !found.empty()) return true;
            const bool service = ((account && st.st_uid == account->pw_uid) ||
                                  (formerService && st.st_uid == *formerService)) &&
                                 IsPrivateRelative(relative);
            const bool trusted = st.st_uid == 0 || st.st_uid == ::geteuid() || service;
            if (!trusted)
                found = "Das Verzeichnis %a gehört einem anderen Benutzer|" + serverDir + relative +
                        "/";
            else if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !service)
                found = "Das Verzeichnis %a kann von anderen Benutzern geändert werden|" +
                        serverDir + relative + "/";
            return true;
        });
    return found;
}

// The running setup, whose copy becomes the server's uninstaller.
bool RunsFrom(const std::string& file) {
    std::error_code ec;
    return fs::equivalent(PayloadSourceFile(), file, ec) && !ec;
}

// One installation of the server: the uninstall list it fills and the steps in order.
class ServerInstallation {
  public:
    ServerInstallation(const InstallChoices& choices, TLaufbalken* progress)
        : choices_(choices),
          dir_(platform::WithTrailingSlash(choices.serverDir)),
          progress_(progress) {}

    bool Run() {
        AddStep("Starte MySQL-Installation", kStepNone);
        AddStep("Speicherpfad: %a|" + dir_, kStepNone);
        if (!AccountReachesFolder()) return false;
        const KeptDataAdoption adoption = AdoptKeptServerData(dir_);
        if (const std::string foreign = ForeignFolderBelow(dir_); !foreign.empty()) {
            AddStep(foreign, kStepError);
            AddStep("Fehler beim Entpacken der Datenbankdateien", kStepError);
            return false;
        }
        work_.foldersBefore = ExistingServerFolders(dir_);
        // A data folder that a killed run of ours was still unpacking, before its server ever
        // ran, holds no databases yet: the archive completes it instead.
        keptData_ = HoldsDatabases(dir_) &&
                    (!InstallationUnfinished(kServerUninstallKey) || ServerHasRun(dir_));
        if (keptData_) AddStep("Vorhandene Datenbanken werden übernommen", kStepOk);
        // What is about to be made is on record first: the entry (marked as an installation
        // in progress until the routine has finished) and the list, to which every file is
        // added as it is written, so that a run killed at any moment can be completed or
        // removed.
        // Neither may fail: files that no entry or list names could never be removed.
        if (std::string failure; !RecordInstallationStart(
                {kServerUninstallKey, dir_, kServerDisplayName, ServerUninstallCommand(dir_)},
                &failure))
            return Refused(failure);
        if (!installLog_.Open(dir_ + "install.log")) return Refused(installLog_.FailureText());
        for (const std::string& folder : ServerListFolders(dir_)) installLog_.AddFolder(folder);
        // Listed also when the setup runs from there: it is the uninstaller of this folder.
        installLog_.AddFile(SetupCopyTarget());
        if (!installLog_.Durable()) return Refused(installLog_.FailureText());
        CopySetup();
        if (!keptData_ && !ReclaimDataFolder()) {
            AddStep("Das Verzeichnis %a gehört einem anderen Benutzer|" + dir_ + kDataFolder,
                    kStepError);
            AddStep("Fehler beim Entpacken der Datenbankdateien", kStepError);
            return false;
        }
        const bool unpacked = Unpack();
        SaveInstallLog();
        if (!unpacked) {
            AddStep("Fehler beim Entpacken der Datenbankdateien", kStepError);
            return false;
        }
        // The system's own copies get the system's security updates; the list keeps the
        // removed files, and removal passes over missing ones.
        for (const std::string& removed : RemoveSystemProvidedLibraries(dir_, LoaderCacheLookup()))
            WriteLog("Bibliothek des Systems verwendet: " + removed);
        const bool tls = PrepareServerTls(dir_);
        if (!PrepareServerFolder(dir_, work_))
            AddStep("Verzeichnisse des Datenbankservers nicht vollständig angelegt", kStepOpen);
        const std::optional<int> portOverride = ServerPortOverride();
        WriteServerConfig(dir_, ServerTempDir(dir_), portOverride, tls);
        AddStep("Protokollrotation einrichten: %a|" + ServerLogRotateRuleFile(kServerServiceName),
                kStepOpen);
        AddStepResult(WriteServerLogRotateRule(kServerServiceName));
        const SecureServerInput secure{choices_.login.host,
                                       portOverride.value_or(choices_.login.port),
                                       choices_.login.password,
                                       kServerServiceName,
                                       dir_ + kDataFolder,
                                       keptData_,
                                       tls ? ServerCaFile(dir_) : std::string()};
        // A server of this folder that runs already keeps running; any other start is made
        // without the network, so that nobody but the setup reaches root before it has its
        // password.
        const bool running = OwnServerRuns(dir_);
        if (!SetServerNetworking(dir_, running))
            AddStep("Konnte %a nicht anpassen.|" + dir_ + "my.ini", kStepError);
        RegisterServerService(dir_);
        const SecureResult secured = SecureServer(secure);
        if (secured != SecureResult::Secured) return Unsecured(secured);
        FinishKeptDataAdoption(adoption, kServerServiceName);
        if (!running) OpenToNetwork(secure);
        return RegisterServerUninstallEntry(dir_);
    }

  private:
    // The part ends before it writes anything.
    bool Refused(const std::string& failure) {
        AddStep(failure, kStepError);
        AddStep("Fehler beim Entpacken der Datenbankdateien", kStepError);
        return false;
    }

    // The service account must reach its program and data; checked before anything is
    // written.
    bool AccountReachesFolder() const {
        if (!platform::IsAdministrator()) return true;
        const std::string account = platform::ServiceAccountName();
        const std::string barred = platform::FolderBarringAccount(dir_, account);
        if (barred.empty()) return true;
        const std::string message =
            "Das Dienstkonto %a des Datenbankservers kann das Verzeichnis %b nicht öffnen. "
            "Bitte wählen Sie für den Datenbankserver ein Verzeichnis, das allen Benutzern "
            "zugänglich ist.|" +
            account + "|" + barred;
        AddStep(message, kStepError);
        StopWithMessage(message, false);
        return false;
    }

    // Root is never left without its password on a server that may start: the server is
    // stopped and its service removed, and the installation fails.
    bool Unsecured(SecureResult result) {
        WithdrawServerService();
        const std::string message =
            result == SecureResult::PasswordRefused
                ? "Die vorhandenen Datenbanken in %a lassen den Benutzer root mit dem "
                  "eingegebenen Passwort nicht zu. Bitte geben Sie das bisherige Passwort des "
                  "Datenbankservers ein. Die Datenbanken wurden nicht verändert.|" +
                      dir_ + kDataFolder
                : std::string(
                      "Das Passwort für den Benutzer root konnte nicht gesetzt werden. "
                      "Der Datenbankserver wurde angehalten und startet nicht "
                      "automatisch. Bitte wiederholen Sie die Installation.");
        AddStep(message, kStepError);
        StopWithMessage(message, false);
        return false;
    }

    // root has its password: the server starts again, now on its port.
    void OpenToNetwork(const SecureServerInput& secure) {
        AddStep("Die Datenbank wird für das Netzwerk neu gestartet", kStepOpen);
        const bool restarted = SetServerNetworking(dir_, true) && RestartServerService();
        AddStepResult(restarted);
        if (restarted) CheckNetworkLogin(secure);
    }

    std::string SetupCopyTarget() const {
        return dir_ + platform::ExecutableName(AppInfo.ProgramName);
    }

    void CopySetup() {
        const std::string target = SetupCopyTarget();
        if (RunsFrom(target)) return;
        AddStep("Deinstallationsprogramm nach %a kopieren|" + dir_, kStepOpen);
        const bool copied = WriteSetupCopy(target);
        AddStepResult(copied);
        if (copied) work_.writtenFiles.insert(target.substr(dir_.size()));
    }

    // A data folder without databases that an earlier installation gave the service account is
    // taken back before the archive fills it, and given again with the rest afterwards: the
    // account could otherwise swap what root writes there by path for links.
    bool ReclaimDataFolder() const {
        const std::string data = dir_ + kDataFolder;
        struct stat st {};
        if (::lstat(data.substr(0, data.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid == ::geteuid())
            return true;
        return platform::TakeTreeBack(data);
    }

    bool Unpack() {
        const auto frame = std::make_unique<TFrame_Data_MySQL>();
        AddStep("Entpacken der Dateien...", kStepNone);
        // A setup without its server archive has nothing to unpack: that is a failure,
        // not an empty success.
        if (!frame->Loaded()) {
            WriteLog("Serverarchiv fehlt in " + PayloadSourceFile());
            return false;
        }
        frame->mysql.SetOnFileSaved(
            [this](TBinaryDatas&, const std::string& path) { OnFileSaved(path); });
        frame->mysql.SetOnError([this](TBinaryDatas&, const std::string& text) { OnError(text); });
        // Kept databases are never replaced by the archive's; the list still names the
        // files as before.
        if (keptData_)
            frame->mysql.SetPassOver(
                [this](const std::string& path) { return StartsWith(path, dir_ + kDataFolder); },
                [this](TBinaryDatas&, const std::string& path) { installLog_.AddFile(path); });
        frame->mysql.SetAnnounce(
            [this](const std::string& path) {
                if (path.ends_with('/'))
                    installLog_.AddFolder(path);
                else
                    installLog_.AddFile(path);
            },
            [this] { return installLog_.Durable() ? std::string() : installLog_.FailureText(); });
        frame->mysql.SetLaufbalken(progress_);
        return frame->mysql.ExtractAll(dir_);
    }

    void OnFileSaved(const std::string& path) {
        installLog_.AddFile(path);
        if (StartsWith(path, dir_)) work_.writtenFiles.insert(path.substr(dir_.size()));
        AddStep(TranslateText("gespeichert: %a|" + path), kStepOk);
    }

    void OnError(const std::string& text) {
        // A file kept from an earlier installation stays in the list that replaces that
        // installation's list; otherwise the uninstaller would no longer know it.
        if (StartsWith(text, kSkippedReport))
            installLog_.AddFile(text.substr(std::string_view(kSkippedReport).size()));
        AddStep(text, kStepError);
    }

    // The whole list once more, flushed with its folder: what the entry claims is on disk.
    void SaveInstallLog() {
        const std::string file = dir_ + "install.log";
        if (!installLog_.SaveToFile(file))
            AddStep(platform::WriteFailureText(file, "Konnte Datei %a nicht speichern.|" + file),
                    kStepError);
        else
            work_.writtenFiles.insert("install.log");
    }

    const InstallChoices& choices_;
    const std::string dir_;
    TLaufbalken* progress_;
    TInstallList installLog_;
    ServerFolderWork work_;
    bool keptData_ = false;
};

}  // namespace

std::vector<std::string> ServerListFolders(const std::string& serverDir) {
    std::vector<std::string> folders{serverDir, serverDir + "bin/", serverDir + "data/wexa/",
                                     serverDir + "share/", ServerFilesDir(serverDir)};
    if (platform::IsAdministrator()) folders.push_back(serverDir + kTempFolder);
    return folders;
}

// Files the server makes in its data folder when it first starts; the archive carries none.
bool ServerHasRun(const std::string& serverDir) {
    for (const char* name : {"ddl_recovery.log", "multi-master.info", "ib_buffer_pool"})
        if (FileExistsW(serverDir + kDataFolder + name)) return true;
    return false;
}

bool HoldsDatabases(const std::string& serverDir) {
    const std::string data = serverDir + kDataFolder;
    struct stat st {};
    // A link in place of the folder is no database of this server.
    if (::lstat(data.substr(0, data.size() - 1).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::error_code ec;
    return !fs::is_empty(data, ec) && !ec;
}

std::string ServerTempDir(const std::string& serverDir) {
    // The setup's temporary folder belongs to the setup's account alone; a server under an
    // account of its own could not write there.
    return platform::IsAdministrator() ? serverDir + kTempFolder : AppInfo.TempDir;
}

std::set<std::string> ExistingServerFolders(const std::string& serverDir) {
    std::set<std::string> folders;
    const platform::UniqueFd fd(
        ::open(serverDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return folders;
    platform::WalkTreeNoFollow(fd.get(),
                               [&folders](int, const struct stat& st, const std::string& relative) {
                                   if (S_ISDIR(st.st_mode)) folders.insert(relative);
                                   return true;
                               });
    return folders;
}

bool PrepareServerFolder(const std::string& serverDir, const ServerFolderWork& work) {
    bool made = ForceFolder(serverDir + kDataFolder) && ForceFolder(serverDir + "lib/plugin/") &&
                ForceFolder(ServerFilesDir(serverDir));
    if (platform::IsAdministrator()) made = ForceFolder(serverDir + kTempFolder) && made;
    const platform::OpenedFolder top =
        platform::OpenSafeFolder(serverDir, platform::SetupFolderRules(false, false));
    if (!top.ok()) {
        WriteLog(TranslateText(top.refusal + "|" + top.refusedFolder));
        return false;
    }
    // Only what this installation wrote or made gets the setup's modes; files that were there
    // before (a home, /srv/, kept databases) keep theirs. The data, temporary and files
    // folders themselves are the server's private ones whoever made them.
    const bool all = platform::WalkTreeNoFollow(
        top.fd.get(), [&work](int fd, const struct stat& st, const std::string& relative) {
            const bool privatePart = IsPrivateRelative(relative);
            const bool ours = S_ISDIR(st.st_mode) ? !work.foldersBefore.count(relative) ||
                                                        relative == "data" || relative == "tmp" ||
                                                        relative == "files" || relative == "ssl"
                                                  : work.writtenFiles.count(relative) > 0;
            return !ours || SetSetupMode(fd, st, privatePart);
        });
    if (!all) WriteLog("Rechte im Serververzeichnis nicht vollständig gesetzt: " + serverDir);
    return made;
}

bool GiveServerFolders(const std::string& serverDir, const std::string& serviceName) {
    const auto record = platform::ReadServiceRecord(serviceName);
    if (!platform::IsAdministrator()) return PrepareServerLogFile(ServerLogFile(serviceName), "");
    const std::string account =
        record && !record->account.empty() ? record->account : platform::ServiceAccountName();
    if (!platform::AccountExists(account)) return false;
    bool given = PrepareServerLogFile(ServerLogFile(serviceName), account);
    for (const std::string& folder : {serverDir + kDataFolder, serverDir + kTempFolder,
                                      ServerFilesDir(serverDir), ServerTlsFolder(serverDir)})
        if (FolderExists(folder)) given = platform::GiveFolderToAccount(folder, account) && given;
    if (!given) WriteLog("Serverdaten nicht vollständig an " + account + " übergeben");
    return given;
}

std::string ServerFolderProblem(const std::string& serverDir) {
    const KeptDataPlan plan = PlanKeptDataAdoption(serverDir);
    if (plan.adopt)
        AddStep("Vorhandene Datenbanken in %a würden an das Dienstkonto %b übergeben|" + serverDir +
                    kDataFolder + "|" + platform::ServiceAccountName(),
                kStepNone);
    struct stat st {};
    if (::lstat(serverDir.substr(0, serverDir.size() - 1).c_str(), &st) != 0) return {};
    return ForeignFolderBelow(serverDir,
                              plan.adopt ? std::optional<uid_t>(plan.formerOwner) : std::nullopt);
}

bool InstallDatabaseServer(const InstallChoices& choices, TLaufbalken* progress) {
    try {
        return ServerInstallation(choices, progress).Run();
    } catch (const std::exception& e) {
        WriteLog(std::string("InstallDatabaseServer: ") + e.what());
    } catch (...) {
        WriteLog("InstallDatabaseServer: unbekannter Fehler");
    }
    AddStep("Fehler bei der Installation des Datenbankservers", kStepError);
    return false;
}

}  // namespace tavo
