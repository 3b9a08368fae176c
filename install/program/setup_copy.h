#pragma once

#include <string>

namespace tavo {

// Puts a copy of the running setup at target (the uninstaller of a program or server folder):
// written whole beside it, flushed, executable, and renamed over it, so that a run killed
// during the copy leaves the earlier uninstaller intact, never a cut-off one. False when the
// copy could not be made; the earlier file then stays.
bool WriteSetupCopy(const std::string& target);

}  // namespace tavo
