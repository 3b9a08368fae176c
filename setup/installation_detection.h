#pragma once

#include <string>

namespace tavo {

// Finds the installed product (or its sibling) and a database server with its program and
// fills the detection fields of SetupState; a log block "checkinstalliert". Never stops the
// program: what is missing or unreadable stays not found. For a removal, a registered folder
// whose program file is gone still counts while its uninstall list is there, so a removal
// that was cut off can be finished.
void checkinstalliert();

// The fatal text when what the detection found forbids installing (the sibling product, or
// the same or a newer version of the product); empty when a new installation or an update
// may go on.
std::string InstallBlockedText();

// setupNewer and sameVersion against an installed version text, with the log line
// installed + " neuer? - " + "gleich" | "älter" | "ja".
void CompareInstalledVersion(const std::string& installedVersion);

}  // namespace tavo
