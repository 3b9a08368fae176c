/*
 * Deletes the menu group files and the product icon that the links needed, first for all users and
 * then for the user. When the group's folder still holds any link, the group stays and only stops
 * naming the product icon. Otherwise its menu file and directory entry are deleted. The icon is
 * deleted in both cases.
 */
#include "removal/menu_removal.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/menu_group.h"
#include "platform/names.h"
#include "removal/install_log.h"
#include "setup/installed_product.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Whether a link lies in the folder or below it.
bool HoldsLinks(const std::string& folder) {
    std::error_code ec;
    // A folder that is missing or unreadable sets ec before the first step, so the loop never runs
    // and the result is false; the group files are then deleted. An error partway through ends the
    // walk early. The extension is compared without regard to case.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (EndsWithCI(it->path().filename().string(), platform::kLinkExtension)) return true;
    return false;
}

void RemoveMenuGroupFiles(bool allUsers) {
    if (HoldsLinks(platform::MenuGroupFolder(kMenuGroupName, allUsers))) {
        // A failure here is only logged. The group keeps its files, and the icon below is still
        // deleted.
        if (!platform::DropMenuGroupIcon(kMenuGroupName, kProductIconName, allUsers))
            WriteLog("Menügruppe nennt weiter das Programmsymbol: " + std::string(kMenuGroupName));
        return;
    }
    const platform::MenuGroupFiles files = platform::MenuGroupFilesFor(kMenuGroupName, allUsers);
    // Their folders go with them when nothing else is left in them.
    DeleteListedFile(files.menuFile, FolderOfPath(files.menuFile));
    DeleteListedFile(files.directoryFile, FolderOfPath(files.directoryFile));
}

void RemoveProductIcon(bool allUsers) {
    const std::string icon =
        platform::ScalableIconFolder(allUsers) + kProductIconName + std::string(".svg");
    DeleteListedFile(icon, platform::IconThemeFolder(allUsers));
}

}  // namespace

void RemoveMenuFiles() {
    // Both scopes are always tried, whichever one the installation used; a scope with nothing in
    // it deletes nothing.
    for (const bool allUsers : {true, false}) {
        RemoveMenuGroupFiles(allUsers);
        RemoveProductIcon(allUsers);
    }
}

}  // namespace tavo
