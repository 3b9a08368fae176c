#include "install/program/program_install.h"

#include <filesystem>
#include <system_error>

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/translate.h"
#include "install/program/install_list.h"
#include "install/program/login_data.h"
#include "install/program/post_install_options.h"
#include "install/program/setup_copy.h"
#include "payload/payload_frames.h"
#include "platform/names.h"
#include "platform/registry.h"
#include "platform/safe_folder.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"
#include "setup/unfinished_installation.h"
#include "setup/update_signer.h"

namespace tavo {
namespace {

std::string SetupCopyName() {
    return platform::ExecutableName(AppInfo.ProgramName);
}

std::string ProductKey() {
    return std::string(kProductUninstallKey);
}

// True when both name the same file (also through links or another spelling of the path).
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec)) return true;
    return !ec ? false : a == b;
}

}  // namespace

void CopySetup(const std::string& programDir, const std::string& stepText) {
    const std::string source = PayloadSourceFile();
    const std::string target = programDir + SetupCopyName();
    if (SameFile(source, target)) return;
    AddStep(stepText, kStepOpen);
    AddStepResult(WriteSetupCopy(target));
}

namespace {

bool WriteIfChanged(platform::Registry& reg, const std::string& name, const std::string& value) {
    if (reg.ReadString(name) == value) return true;
    return reg.WriteString(name, value);
}

// False when the key could be neither made nor opened.
bool WriteUninstallValues(platform::Registry& reg, const std::string& programDir) {
    bool existed = true;
    if (!reg.CreateKey(ProductKey(), &existed) || !reg.OpenKey(ProductKey(), false)) return false;
    if (!existed) reg.WriteString("Installiert", DateText(6, NowDateTime()));
    const std::string setup = programDir + SetupCopyName();
    WriteIfChanged(reg, "DisplayName", SetupState.longName);
    WriteIfChanged(reg, "DisplayIcon", setup);
    WriteIfChanged(reg, "UninstallString", setup + " /uninstall /" + SetupState.shortName);
    WriteIfChanged(reg, "Pfad", programDir);
    WriteIfChanged(reg, "Version", SetupState.setupVersion);
    // The key the next update must be signed with.
    if (!WriteSignerRecord(reg))
        WriteLog("Registry: Signatur nicht eingetragen: " + reg.LastError());
    return true;
}

}  // namespace

bool EnsureDirectory(const std::string& directory) {
    const bool existed = FolderExists(directory);
    if (existed)
        AddStep("Verzeichnis %a existiert|" + directory, kStepOk);
    else
        AddStep("Verzeichnis %a existiert noch nicht. Anlegen...|" + directory, kStepOpen);
    // Every level is made or checked without following links: root writes only where no
    // other account can rename or fill a folder, and takes over an empty one it may use.
    const platform::OpenedFolder folder =
        platform::OpenSafeFolder(directory, platform::SetupFolderRules(true, true));
    if (!existed) AddStepResult(folder.ok());
    if (folder.ok()) return true;
    const std::string refusal = folder.refusal + "|" + MessageValue(folder.refusedFolder);
    WriteLog("EnsureDirectory: " + refusal);
    if (!existed && !folder.unsafe) {
        StopWithMessage(
            "Verzeichnis konnte nicht erstellt werden.\r\nÜberprüfen Sie Ihre Rechte und "
            "probieren Sie es danach noch einmal.",
            false);
        return false;
    }
    AddStep(refusal, kStepError);
    StopWithMessage(folder.refusal + ".\r\nBitte wählen Sie ein anderes Verzeichnis.|" +
                        MessageValue(folder.refusedFolder),
                    false);
    return false;
}

bool InstallProgram(const InstallChoices& choices) {
    const std::string& dir = choices.programDir;
    AddStep("Starte Software-Installation", kStepNone);
    WriteLog("Speicherpfad: %a|" + dir);
    // On record before anything is written: the entry, marked as an installation in
    // progress until the run has finished, and the list, each file added before it is
    // written, so that a run killed at any moment can be completed or removed.
    // Neither may fail: files that no entry or list names could never be removed. Each group
    // of lines is on the disk before the files it names are written.
    const std::string setup = dir + SetupCopyName();
    if (std::string failure;
        !RecordInstallationStart({kProductUninstallKey, dir, SetupState.longName,
                                  setup + " /uninstall /" + SetupState.shortName},
                                 &failure)) {
        AddStep(failure, kStepError);
        return false;
    }
    TInstallList list;
    const auto listed = [&list] {
        if (list.Durable()) return true;
        AddStep(list.FailureText(), kStepError);
        return false;
    };
    if (!list.Open(dir + "install.log")) return listed();
    list.AddFolder(dir);
    list.AddFile(dir + ProductProgramName());
    if (!listed()) return false;
    AddStep("Speichern der Software in %a|" + dir, kStepOpen);
    const bool saved = SaveMainProgram(dir + ProductProgramName());
    AddStepResult(saved);
    if (!saved) return false;

    list.AddFile(dir + ProductLogFileName());
    list.AddFile(dir + std::string(kProductHelpFile));
    list.AddFile(setup);
    CopySetup(dir, "Setup nach " + dir + " kopieren");
    list.AddFile(ClientLibraryFileName());
    list.AddFile(ProductOldFileName());
    // The login file holds the database password: listed before it exists.
    list.AddFile(dir + ProductSettingsFileName());
    if (!listed()) return false;

    SaveLoginData(dir, choices.login, list);
    if (choices.installServer) SaveServerAuthority(dir, choices.serverDir, list);
    ApplyOptions(dir, choices.options, list);
    // What the entry claims is on the disk first.
    if (!list.Sync()) {
        AddStep(list.FailureText(), kStepError);
        return false;
    }
    RegisterProgramUninstallEntry(dir);

    AddStep("install.log für Deinstallation speichern", kStepOpen);
    AddStepResult(list.SaveToFile(dir + "install.log"));
    return true;
}

void RegisterProgramUninstallEntry(const std::string& programDir) {
    AddStep("Registry: Deinstallationseintrag Software", kStepOpen);
    platform::Registry reg(platform::RegHive::LocalMachine);
    const bool opened = WriteUninstallValues(reg, programDir);
    // Judged by what the entry holds afterwards, whatever failed on the way. A key that
    // cannot be reached at all gives no result: the line stays open, as in the update.
    const bool readable = reg.OpenKeyReadOnly(ProductKey());
    const bool ok = readable && reg.ReadString("DisplayName") == SetupState.longName;
    if (!ok) WriteLog("Registry: " + reg.LastError());
    if (opened || readable) AddStepResult(ok);
    reg.CloseKey();
}

void UpdateUninstallInfo(const std::string& softwarePath) {
    AddStep("Windows-Registry: Informationen aktualisieren", kStepOpen);
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.OpenKey(ProductKey(), true)) {
        WriteLog("Registry: " + reg.LastError());  // the line stays open
        return;
    }
    const bool written = reg.WriteString("Pfad", softwarePath) &&
                         reg.WriteString("InstallLocation", softwarePath) &&
                         reg.WriteString("Version", SetupState.setupVersion) &&
                         reg.WriteString("URLInfoAbout", AppInfo.MakerWebAddress) &&
                         reg.WriteString("Publisher", AppInfo.MakerName) &&
                         reg.WriteInteger("NoModify", 1) && reg.WriteInteger("NoRepair", 1) &&
                         WriteSignerRecord(reg);  // the key the next update must carry
    if (!written) WriteLog("Registry: " + reg.LastError());
    AddStepResult(reg.ReadString("Version") == SetupState.setupVersion);
    reg.CloseKey();
}

}  // namespace tavo
