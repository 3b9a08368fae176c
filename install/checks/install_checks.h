#pragma once

#include <string>

#include "install/install_choices.h"

namespace tavo {

// The checks before an installation writes anything, made alike by the wizard and by runs
// without a window.

// The refusal of choices that install neither the server nor the program, or empty.
std::string NothingToInstallText(const InstallChoices& choices);

// A folder the installation writes into: made when missing, then written and read once.
// A folder that refuses is reported (StopWithMessage, not fatal) and gives false.
bool FolderUsable(const std::string& folder);

// What FolderUsable would refuse, without making or writing anything: the first level of the
// folder that exists must be one the setup may write into. Empty when it is, else the
// German reason (placeholders filled).
std::string FolderProblem(const std::string& folder);

}  // namespace tavo
