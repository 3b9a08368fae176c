/*
 * Holds the checks made before an installation writes anything, shared by the wizard and by runs
 * without a window. FolderUsable creates the folder and tests access to it, and reports a failure
 * itself. FolderProblem predicts the same refusal without touching the disk and returns it as text
 * instead.
 */
#include "install/checks/install_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/root.h"
#include "platform/safe_folder.h"

#include "foundation/translate.h"
#include "install/program/program_install.h"
#include "setup/directory_access.h"
#include "setup/stop_with_message.h"

namespace tavo {

std::string NothingToInstallText(const InstallChoices& choices) {
    // Either part is enough; the empty string means there is nothing to refuse.
    if (choices.installServer || choices.installProgram) return {};
    return "Sie installieren nichts, bitte überprüfen Sie Ihre Angaben";
}

bool FolderUsable(const std::string& folder) {
    // When the folder cannot be created, the result is false with no message from here; only a
    // failed access test is reported.
    if (!EnsureDirectory(folder)) return false;
    const std::string error = TestDirectoryAccess(folder);
    if (error.empty()) return true;
    StopWithMessage("Fehler in %a ist: %b|" + MessageValue(folder) + "|" + MessageValue(error),
                    false);
    return false;
}

std::string FolderProblem(const std::string& folder) {
    std::string existing = platform::WithTrailingSlash(folder);
    struct stat st {};
    // Climbs up to the deepest level that exists. For "/opt/a/b/" with only /opt present, lstat
    // fails on "/opt/a/b", then on "/opt/a", and stops at "/opt/". Because lstat is used, a link
    // at some level counts as existing and is judged by OpenSafeFolder.
    while (existing.size() > 1 &&
           ::lstat(existing.substr(0, existing.size() - 1).c_str(), &st) != 0)
        existing = existing.substr(0, existing.rfind('/', existing.size() - 2) + 1);
    const platform::OpenedFolder opened =
        platform::OpenSafeFolder(existing, platform::SetupFolderRules(false, false));
    if (!opened.ok())
        return TranslateText(opened.refusal + "|" + MessageValue(opened.refusedFolder));
    // AT_EACCESS tests with the effective ids, the ones the installation will write with.
    if (::faccessat(opened.fd.get(), ".", W_OK, AT_EACCESS) != 0)
        return TranslateText("Fehler in %a ist: %b|" + MessageValue(existing) + "|Schreibfehler");
    return {};
}

}  // namespace tavo
