#pragma once

namespace tavo {

// What the user chose to remove. What was found, and where, comes from the detection.
struct UninstallChoices {
    bool removeProgram = false;  // "Softwarepaket deinstallieren"
    bool removeServer = false;   // "MySQL-Datenbank deinstallieren"
    bool removeData = false;  // "auch alle Daten, wie Adressen, Mitarbeiter und Briefe entfernen"
};

// The removal run: the database server first, then the program, then the summary lines.
// False when a removal failed or any step line is in the error state.
bool RunUninstall(const UninstallChoices& choices);

}  // namespace tavo
