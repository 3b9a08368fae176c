#include "wizard/database_server_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "platform/identity.h"
#include "platform/names.h"
#include "platform/root.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/unique_fd.h"
#include "shell/installed_product.h"
#include "shell/step_list.h"
#include "shell/unfinished_installation.h"
#include "wizard/install_list.h"
#include "wizard/secure_server.h"
#include "wizard/server_config.h"
#include "wizard/server_port.h"
#include "wizard/server_service.h"
#include "wizard/server_uninstall_entry.h"
#include "wizard/setup_copy.h"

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

// Sets the mode of one file or folder without following a link that may have taken its
// place; anything but a file or a folder is left alone.
bool SetModeNoFollow(const std::string& path, bool privateData) {
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return false;
    const bool folder = S_ISDIR(st.st_mode);
    if (!folder && !S_ISREG(st.st_mode)) return true;
    mode_t mode = st.st_mode & 07777;
    if (privateData)
        mode = folder ? kOwnerOnly : (mode & kOwnerOnly) | S_IRUSR | S_IWUSR;
    else if (platform::IsAdministrator())
        mode = folder ? kReadableFolder : ((mode & S_IXUSR) ? kReadableProgram : kReadableFile);
    return ::fchmod(fd.get(), mode) == 0;
}

bool InPrivatePart(const std::string& serverDir, const std::string& path) {
    for (const std::string& folder : {serverDir + kDataFolder, serverDir + kTempFolder}) {
        if (path + "/" == folder || path.compare(0, folder.size(), folder) == 0) return true;
    }
    return false;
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
        // What is about to be made is on record first: the entry (marked as an installation
        // in progress until the routine has finished) and the list, to which every file is
        // added as it is written, so that a run killed at any moment can be completed or
        // removed.
        RecordInstallationStart(
            {kServerUninstallKey, dir_, kServerDisplayName, ServerUninstallCommand(dir_)});
        if (!installLog_.Open(dir_ + "install.log"))
            WriteLog("install.log nicht angelegt in " + dir_);
        for (const std::string& folder : ServerListFolders(dir_)) installLog_.AddFolder(folder);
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
        if (!PrepareServerFolder(dir_))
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
        // Listed also when the setup runs from there: it is the uninstaller of this folder.
        installLog_.AddFile(target);
        if (RunsFrom(target)) return;
        AddStep("Deinstallationsprogramm nach %a kopieren|" + dir_, kStepOpen);
        AddStepResult(WriteSetupCopy(target));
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
        installLog_.AddFile(path);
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
            AddStep("Konnte Datei %a nicht speichern.|" + file, kStepError);
    }

    const InstallChoices& choices_;
    const std::string dir_;
    TLaufbalken* progress_;
    TInstallList installLog_;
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

bool PrepareServerFolder(const std::string& serverDir) {
    bool made = ForceFolder(serverDir + kDataFolder) && ForceFolder(serverDir + "lib/plugin/");
    if (platform::IsAdministrator()) made = ForceFolder(serverDir + kTempFolder) && made;
    bool all = SetModeNoFollow(serverDir, false);
    std::error_code ec;
    // The iterator does not enter linked folders.
    for (fs::recursive_directory_iterator it(serverDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string path = it->path().string();
        if (!SetModeNoFollow(path, InPrivatePart(serverDir, path))) all = false;
    }
    if (!all || ec) WriteLog("Rechte im Serververzeichnis nicht vollständig gesetzt: " + serverDir);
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
