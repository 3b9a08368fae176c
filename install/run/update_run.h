#pragma once

#include <string>

namespace tavo {

// The files the update touches in the installed product's folder S.
struct UpdateFiles {
    std::string target;  // the installed program: S + "Tavo", or the older S + "mox"
    std::string backup;  // S + "Tavo_old"
    bool backedUp = false;
};

UpdateFiles UpdateFilesIn(const std::string& softwarePath);

// Everything before the new program is written: the signer check (CheckUpdateSigner: a setup
// the installation does not accept is a fatal stop), "Update gestartet", the entry marked as an
// update in progress, the backup listed and made as a second name of the installed program
// (an older backup goes first; the backup of an interrupted update stays). False when
// nothing may be replaced; the reason stands in the step list.
bool BackupInstalledProgram(UpdateFiles& files);

// Writes the new program under the installed program's name, refreshes the uninstall entry
// and puts the setup beside the program, with the closing lines. False ("Abbruch.") when the
// program could not be written; the installed program then stays as it was, without backup.
bool WriteUpdatedProgram(const std::string& softwarePath, const UpdateFiles& files);

enum class UpdateOutcome { NotStarted, Aborted, Done };

// The whole update for runs without a window.
UpdateOutcome RunUpdate(const std::string& softwarePath);

}  // namespace tavo
