#include "install/run/update_run.h"

#include <unistd.h>

#include <cstdio>

#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "foundation/translate.h"
#include "install/program/install_list.h"
#include "install/program/program_install.h"
#include "payload/payload_frames.h"
#include "payload/whole_file.h"
#include "platform/durable_file.h"
#include "platform/names.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "setup/unfinished_installation.h"
#include "setup/update_signer.h"

namespace tavo {
namespace {

// The backup is the update's own file: the folder's list names it before it is made, so
// that the removal takes it with the program. An installation without a list gets none,
// which would claim that the list names everything.
// False, with an error line, when the list cannot take the line: the backup is then not made.
bool ListBackup(const std::string& backup) {
    const std::string file = backup.substr(0, backup.rfind('/') + 1) + "install.log";
    if (!FileExistsW(file)) {
        WriteLog("Update: keine install.log für " + backup);
        return true;
    }
    TInstallList list;
    if (list.Open(file)) list.AddFile(backup);
    if (list.Sync()) return true;
    WriteLog("Update: install.log nicht ergänzt: " + file);
    AddStep(list.FailureText(), kStepError);
    return false;
}

}  // namespace

UpdateFiles UpdateFilesIn(const std::string& softwarePath) {
    UpdateFiles files;
    files.target = softwarePath + ProductProgramName();
    const std::string older = softwarePath + OldProductProgramName();
    if (!FileExistsW(files.target) && FileExistsW(older)) files.target = older;
    files.backup = softwarePath + platform::ExecutableName(std::string(kProductShortName) + "_old");
    return files;
}

bool BackupInstalledProgram(UpdateFiles& files) {
    files.backedUp = false;
    // Only a setup the installation accepts replaces its program; before any change.
    if (!CheckUpdateSigner()) return false;
    AddStep("Update gestartet", kStepNone);
    if (!FileExistsW(files.target)) return true;
    // An update killed half-way is run again: its backup holds the program from before it,
    // which a second backup would replace with the new one.
    const bool resumed = UpdateUnfinished(kProductUninstallKey) && FileExistsW(files.backup);
    // Nothing is replaced that the entry does not mark as being updated, and no backup is
    // made that the list does not name.
    if (std::string failure; !RecordUpdateStart(kProductUninstallKey, &failure)) {
        AddStep(failure, kStepError);
        return false;
    }
    if (!ListBackup(files.backup)) {
        RecordInstallationEnd(kProductUninstallKey);
        return false;
    }
    if (resumed) {
        WriteLog("Update: Sicherung des unterbrochenen Updates bleibt: " + files.backup);
        return true;
    }
    if (FileExistsW(files.backup) && !myDeleteFileW(files.backup)) {
        AddStep("Bitte die alte Datei vorher %a löschen|" + MessageValue(files.backup), kStepError);
        RecordInstallationEnd(kProductUninstallKey);
        return false;
    }
    // A second name for the installed program (or a rename where the file system has none),
    // never a copy and delete: the program keeps its own name until the new one is renamed
    // over it, so an update killed at any moment leaves a program in place.
    if (::link(files.target.c_str(), files.backup.c_str()) != 0 &&
        std::rename(files.target.c_str(), files.backup.c_str()) != 0) {
        AddStep("Kann die vorhandene Datei nicht umbennenen", kStepError);
        AddStep("Bitte Datei %a umbenennen und wiederholen.|" + MessageValue(files.target),
                kStepNone);
        RecordInstallationEnd(kProductUninstallKey);
        return false;
    }
    WriteLog("Update: " + files.target + " -> " + files.backup);
    files.backedUp = true;
    return true;
}

bool WriteUpdatedProgram(const std::string& softwarePath, const UpdateFiles& files) {
    RemoveStaleTemporaries(softwarePath);
    AddStep("Hauptprogramm in " + softwarePath + " speichern", kStepOpen);
    const bool ok = SaveMainProgram(files.target);
    AddStepResult(ok);
    if (!ok) {
        // The installation keeps working with the program it had: the backup is a second
        // name of it, or (renamed) takes the program's name again.
        if (files.backedUp && FileExistsW(files.target))
            ::unlink(files.backup.c_str());
        else if (files.backedUp && std::rename(files.backup.c_str(), files.target.c_str()) == 0)
            WriteLog("Update: bisheriges Programm wiederhergestellt: " + files.target);
        AddStep("Abbruch.", kStepNone);
        RecordInstallationEnd(kProductUninstallKey);
        return false;
    }
    // The new program is on the disk before the entry names its version.
    platform::SyncFolder(softwarePath);
    UpdateUninstallInfo(softwarePath);
    CopySetup(softwarePath, "Deinstallationsprogramm nach " + softwarePath + " kopieren");
    RecordInstallationEnd(kProductUninstallKey);
    AddStep("---", kStepNone);
    AddStep("Update Teil 1 beendet", kStepNone);
    AddStep("---", kStepNone);
    return true;
}

UpdateOutcome RunUpdate(const std::string& softwarePath) {
    UpdateFiles files = UpdateFilesIn(softwarePath);
    if (!BackupInstalledProgram(files)) return UpdateOutcome::NotStarted;
    return WriteUpdatedProgram(softwarePath, files) ? UpdateOutcome::Done : UpdateOutcome::Aborted;
}

}  // namespace tavo
