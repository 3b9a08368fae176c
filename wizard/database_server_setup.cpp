#include "wizard/database_server_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "foundation/app_info.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "foundation/translate.h"
#include "payload/carried_libraries.h"
#include "payload/payload_frames.h"
#include "payload/whole_file.h"
#include "platform/identity.h"
#include "platform/names.h"
#include "platform/root.h"
#include "platform/safe_folder.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/unique_fd.h"
#include "services/file_copy.h"
#include "shell/step_list.h"
#include "wizard/secure_server.h"
#include "wizard/server_config.h"
#include "wizard/server_port.h"
#include "wizard/server_service.h"
#include "wizard/server_uninstall_entry.h"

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
    for (const char* folder : {"data", "tmp"}) {
        const std::string name = folder;
        if (relative == name || relative.compare(0, name.size() + 1, name + "/") == 0) return true;
    }
    return false;
}

// The account-less check of the server folder's existing tree: a folder below it that another
// account owns or may change would let that account steer root's writes. The service
// account's own data and temporary folders are its by design.
std::string ForeignFolderBelow(const std::string& serverDir) {
    const platform::OpenedFolder top =
        platform::OpenSafeFolder(serverDir, platform::SetupFolderRules(false, false));
    if (!top.ok()) return top.refusal + "|" + top.refusedFolder;
    const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
    std::string found;
    platform::WalkTreeNoFollow(top.fd.get(), [&](int, const struct stat& st,
                                                 const std::string& relative) {
        if (!S_ISDIR(st.st_mode) || !found.empty()) return true;
        const bool service = account && st.st_uid == account->pw_uid && IsPrivateRelative(relative);
        const bool trusted = st.st_uid == 0 || st.st_uid == ::geteuid() || service;
        if (!trusted)
            found =
                "Das Verzeichnis %a gehört einem anderen Benutzer|" + serverDir + relative + "/";
        else if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !service)
            found = "Das Verzeichnis %a kann von anderen Benutzern geändert werden|" + serverDir +
                    relative + "/";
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
        if (const std::string foreign = ForeignFolderBelow(dir_); !foreign.empty()) {
            AddStep(foreign, kStepError);
            AddStep("Fehler beim Entpacken der Datenbankdateien", kStepError);
            return false;
        }
        work_.foldersBefore = ExistingServerFolders(dir_);
        for (const std::string& folder : ServerListFolders(dir_))
            installLog_.push_back("Pfad " + folder);
        CopySetup();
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
        if (!PrepareServerFolder(dir_, work_))
            AddStep("Verzeichnisse des Datenbankservers nicht vollständig angelegt", kStepOpen);
        const std::optional<int> portOverride = ServerPortOverride();
        WriteServerConfig(dir_, ServerTempDir(dir_), portOverride);
        RegisterServerService(dir_);
        SecureServer({choices_.login.host, portOverride.value_or(choices_.login.port),
                      choices_.login.password, kServerServiceName});
        RegisterServerUninstallEntry(dir_);
        return true;
    }

  private:
    void CopySetup() {
        const std::string target = dir_ + platform::ExecutableName(AppInfo.ProgramName);
        if (RunsFrom(target)) return;
        AddStep("Deinstallationsprogramm nach %a kopieren|" + dir_, kStepOpen);
        // The copy keeps no mode of its source; the uninstaller must be able to run.
        std::error_code ec;
        const bool copied = CopyFileSimple(PayloadSourceFile(), target, 0, true) &&
                            (fs::permissions(target, fs::perms(kReadableProgram), ec), !ec);
        AddStepResult(copied);
        if (copied) installLog_.push_back("Datei " + target);
        if (copied) work_.writtenFiles.insert(target.substr(dir_.size()));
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
        frame->mysql.SetLaufbalken(progress_);
        return frame->mysql.ExtractAll(dir_);
    }

    void OnFileSaved(const std::string& path) {
        installLog_.push_back("Datei " + path);
        if (StartsWith(path, dir_)) work_.writtenFiles.insert(path.substr(dir_.size()));
        AddStep(TranslateText("gespeichert: %a|" + path), kStepOk);
    }

    void OnError(const std::string& text) {
        // A file kept from an earlier installation stays in the list that replaces that
        // installation's list; otherwise the uninstaller would no longer know it.
        if (StartsWith(text, kSkippedReport))
            installLog_.push_back("Datei " + text.substr(std::string_view(kSkippedReport).size()));
        AddStep(text, kStepError);
    }

    void SaveInstallLog() {
        std::string text;
        for (const std::string& line : installLog_) text += line + "\r\n";
        const std::string file = dir_ + "install.log";
        if (!WriteWholeFile(file,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
            AddStep("Konnte Datei %a nicht speichern.|" + file, kStepError);
        else
            work_.writtenFiles.insert("install.log");
        installLog_.clear();
    }

    const InstallChoices& choices_;
    const std::string dir_;
    TLaufbalken* progress_;
    std::vector<std::string> installLog_;
    ServerFolderWork work_;
};

}  // namespace

std::vector<std::string> ServerListFolders(const std::string& serverDir) {
    std::vector<std::string> folders{serverDir, serverDir + "bin/", serverDir + "data/wexa/",
                                     serverDir + "share/"};
    if (platform::IsAdministrator()) folders.push_back(serverDir + kTempFolder);
    return folders;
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
    bool made = ForceFolder(serverDir + kDataFolder) && ForceFolder(serverDir + "lib/plugin/");
    if (platform::IsAdministrator()) made = ForceFolder(serverDir + kTempFolder) && made;
    const platform::OpenedFolder top =
        platform::OpenSafeFolder(serverDir, platform::SetupFolderRules(false, false));
    if (!top.ok()) {
        WriteLog(TranslateText(top.refusal + "|" + top.refusedFolder));
        return false;
    }
    // Only what this installation wrote or made gets the setup's modes; files that were there
    // before (a home, /srv/, kept databases) keep theirs. The data and temporary folders
    // themselves are the server's private ones whoever made them.
    const bool all = platform::WalkTreeNoFollow(
        top.fd.get(), [&work](int fd, const struct stat& st, const std::string& relative) {
            const bool privatePart = IsPrivateRelative(relative);
            const bool ours = S_ISDIR(st.st_mode) ? !work.foldersBefore.count(relative) ||
                                                        relative == "data" || relative == "tmp"
                                                  : work.writtenFiles.count(relative) > 0;
            return !ours || SetSetupMode(fd, st, privatePart);
        });
    if (!all) WriteLog("Rechte im Serververzeichnis nicht vollständig gesetzt: " + serverDir);
    return made;
}

bool GiveServerFolders(const std::string& serverDir, const std::string& serviceName) {
    if (!platform::IsAdministrator()) return true;
    const auto record = platform::ReadServiceRecord(serviceName);
    const std::string account =
        record && !record->account.empty() ? record->account : platform::ServiceAccountName();
    if (!platform::AccountExists(account)) return false;
    bool given = true;
    for (const std::string& folder : {serverDir + kDataFolder, serverDir + kTempFolder})
        if (FolderExists(folder)) given = platform::GiveFolderToAccount(folder, account) && given;
    if (!given) WriteLog("Serverdaten nicht vollständig an " + account + " übergeben");
    return given;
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
