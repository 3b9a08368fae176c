#include "install/checks/install_checks.h"

#include "foundation/translate.h"
#include "install/program/program_install.h"
#include "setup/directory_access.h"
#include "setup/stop_with_message.h"

namespace tavo {

std::string NothingToInstallText(const InstallChoices& choices) {
    if (choices.installServer || choices.installProgram) return {};
    return "Sie installieren nichts, bitte überprüfen Sie Ihre Angaben";
}

bool FolderUsable(const std::string& folder) {
    if (!EnsureDirectory(folder)) return false;
    const std::string error = TestDirectoryAccess(folder);
    if (error.empty()) return true;
    StopWithMessage("Fehler in %a ist: %b|" + MessageValue(folder) + "|" + MessageValue(error),
                    false);
    return false;
}

}  // namespace tavo
