#pragma once

#include <optional>
#include <string>

#include "install/install_choices.h"

namespace tavo {

class TInstallList;

// The login settings file P + "Tavo.ini", where the product finds its database: a settings
// file stored as one compressed data block, section "Info" with Host, Port, User and
// Password. It holds the password, so it is its user's alone: mode 0600, owned by the
// desktop user the installation is for, replaced whole, and no value reaches a log.
inline constexpr char kLoginSection[] = "Info";
std::string LoginFilePath(const std::string& programDir);

// Writes the login with its step lines and lists the file in the uninstall list, written
// or not. True when the file exists afterwards.
bool SaveLoginData(const std::string& programDir, const DatabaseLogin& login, TInstallList& list);

// The login of a login file; none when the file is missing, unreadable or has no "Info".
std::optional<DatabaseLogin> ReadLoginData(const std::string& file);

}  // namespace tavo
