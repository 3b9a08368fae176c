#pragma once

#include <string>

#include "install/install_choices.h"
#include "removal/uninstall_run.h"

namespace tavo {

// The answers of an unattended run, as an INI file with the one section "Setup":
//
//   [Setup]
//   Software=1                     install (or remove) the program
//   Programmverzeichnis=/opt/Tavo/
//   MySQL=1                        install (or remove) the local database server
//   MySQLVerzeichnis=/opt/Tavo/MYSQL/
//   Passwort=...                   the server's administrator password (never on the command line)
//   Server=db.example  Port=3306  Benutzer=root      an existing server (with MySQL=0)
//   Optionen=0,1,2                 the checked entries of the options list (empty: no links)
//   AlleBenutzer=1  Teil2=1  Trotzdem=0
//   Daten=0                        removal: also the databases
//   Reparieren=0                   1: install the same version again over the installed one
//   Unsigniert=1                   run a setup without the maker's signature (only a build
//                                  without a configured key can; see docs/signed-setup.md)
//
// Lines starting with ";" or "#" are comments. Keys are matched without regard to case; an
// unknown key, a key given twice or a bad value refuses the whole file.
struct SetupAnswers {
    InstallChoices install;
    bool secondPart = true;        // Teil2: start the product's own configuration afterwards
    bool despiteWarnings = false;  // Trotzdem: go on past the entry checks' warnings
    UninstallChoices removal;
    bool hasPassword = false;
    bool repair = false;  // Reparieren: the same version once more over what is installed
    bool unsignedAllowed = false;  // Unsigniert
};

// The answers a run starts with when no file names others: the wizard's defaults, with the
// program and the local server under the program files folder.
SetupAnswers DefaultSetupAnswers();

// Reads and checks an answer file. An empty text: the answers are usable; otherwise the
// German reason, naming the key or the file, and the answers must not be used. A file that
// others may change, or that holds a password and others may read, is refused.
std::string ReadSetupAnswers(const std::string& file, SetupAnswers& answers);

// Reads the answers from a stream (standard input for "/answers:-"), with the same checks on
// the values; a stream has no owner and no mode to check. A password given so never rests
// in a file.
std::string ReadSetupAnswersFrom(int fd, SetupAnswers& answers);

// Reads answers from text (the content of a file), with the same checks on the values.
std::string ParseSetupAnswers(const std::string& text, SetupAnswers& answers);

// The rules the wizard applies to the choices: the password of a local server, the port and
// the folders. Empty when they pass, else the wizard's own text.
std::string CheckInstallAnswers(const SetupAnswers& answers);

// The answer file of a wizard run's choices, without the password.
std::string SetupAnswersText(const InstallChoices& choices, bool secondPart);

// Writes that file (mode 0600, replacing an existing one by rename). False when it could not
// be written.
bool SaveSetupAnswers(const std::string& file, const InstallChoices& choices, bool secondPart);

}  // namespace tavo
