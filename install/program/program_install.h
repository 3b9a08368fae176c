#pragma once

#include <string>

#include "install/install_choices.h"

namespace tavo {

// The program installation: the main program from the setup's payload into the program
// folder P, the setup beside it as the uninstaller, the login file, the chosen links, the
// product's uninstall entry and P's install.log, every step as a step line. The list:
//   1 "Pfad " + P            2 "Datei " + P + "Tavo"     3 "Datei " + P + "Tavo.log"
//   4 "Datei " + P + "sarn.chm"   5 "Datei " + P + "tavosetup"   6 "Datei libmysql.so"
//   7 "Datei Tavo.old"       8 "Datei " + P + "Tavo.ini" 9 one line per link, in order
// Lines 3, 4, 6 and 7 name files the product may create; 6 and 7 lie beside the list.
// False only when the main program could not be written; the other steps fail as lines.
bool InstallProgram(const InstallChoices& choices);

// The folder exists or is made with all its parents, with its step lines; on failure the
// user is told. False when it does not exist afterwards.
bool EnsureDirectory(const std::string& directory);

// The product's uninstall entry under HKEY_LOCAL_MACHINE: made when missing (with the date
// "Installiert"), its values written only where they differ. For the program folder P.
void RegisterProgramUninstallEntry(const std::string& programDir);

// The setup's own file as programDir's uninstaller, with the step line stepText; nothing
// when the setup runs from there.
void CopySetup(const std::string& programDir, const std::string& stepText);

// The update's refresh of the uninstall entry for the installed product in softwarePath.
void UpdateUninstallInfo(const std::string& softwarePath);

}  // namespace tavo
