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
// Beside it, the certificate authority of the server this setup installed (PEM): the product
// connects with TLS and verifies the server against it.
std::string LoginCaFilePath(const std::string& programDir);

// Writes the login with its step lines and lists the file in the uninstall list, written
// or not. True when the file exists afterwards.
bool SaveLoginData(const std::string& programDir, const DatabaseLogin& login, TInstallList& list);

// Copies the certificate authority of the server in serverDir (when it has one) beside the
// login file, with a step line, and lists it. True when there was none or it was copied.
bool SaveServerAuthority(const std::string& programDir, const std::string& serverDir,
                         TInstallList& list);

// The login of a login file; none when the file is missing, unreadable or has no "Info".
std::optional<DatabaseLogin> ReadLoginData(const std::string& file);

}  // namespace tavo
