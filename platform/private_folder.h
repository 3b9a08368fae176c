#pragma once

#include <string>

namespace tavo::platform {

// The user's own folder below a shared temporary folder: base + "tavosetup-<uid>/", made
// with mode 0700. An existing one is used only when it is a real directory (no link) owned
// by the user with no group or other rights; otherwise a fresh private one is made beside
// it (base + "tavosetup-<uid>-XXXXXX/"). Empty when neither can be had.
std::string PrivateTempFolder(const std::string& base);

// The name of that folder: base + "tavosetup-<uid>/".
std::string PrivateTempFolderName(const std::string& base);

// True when folder is a real directory of the effective user without group or other rights.
bool IsPrivateFolder(const std::string& folder);

}  // namespace tavo::platform
