/*
 * Turns a Windows-style shortcut request into a platform desktop entry and resolves special
 * folders. CreateWinLink checks the link's extension, that its path is absolute and that its
 * folder exists. It then derives the entry's name from the file name and hands everything to
 * SaveDesktopEntry, which may set the refusal reason.
 */
#include "foundation/links.h"

#include "foundation/dialogs.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/desktop_entry.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/root.h"

namespace tavo {

bool CreateWinLink(const std::string& target, const std::string& linkPath,
                   const std::string& workingFolder, const std::string& parameters,
                   const LinkAppearance& appearance, std::string* refusal) {
    WriteLog("CreateWinLink: PathObj:" + target + " PathLink:" + linkPath +
             " WorkDir:" + workingFolder + " Paremeter:" + parameters);
    const std::string extension(platform::kLinkExtension);
    // The extension is compared without regard to case; a missing one is reported as an internal
    // error, not just returned as false.
    if (!EndsWithCI(linkPath, extension)) {
        ReportInternalError("CreateWinLink: " + target + " - " + linkPath + " Endung " +
                            UpperCase(extension) + " fehlt");
        return false;
    }
    // A link needs a folder of its own; one for a special folder this platform lacks
    // would otherwise land in the working folder of the setup.
    const std::string folder = FolderOfPath(linkPath);
    // Since the extension check passed, linkPath is not empty here; a relative path or a folder
    // that does not exist yet is refused, and no folder is created.
    if (linkPath[0] != '/' || !FolderExists(folder)) return false;
    std::string work = workingFolder;
    // A trailing "/" is dropped only when the text is longer than three characters: "/opt/app/"
    // becomes "/opt/app", while "/a/" stays as it is.
    if (work.size() > 3 && work.back() == '/') work.pop_back();
    std::string name = FileNameOfPath(linkPath);
    // The shown name is the file name without its extension, e.g. "Tool" plus the extension
    // becomes "Tool".
    name.erase(name.size() - extension.size());
    return platform::SaveDesktopEntry(
        platform::DesktopEntry{name, target, parameters, work, appearance.icon,
                               appearance.categories},
        linkPath, refusal);
}

std::string SpecialFolder(int number) {
    const std::string folder = platform::SpecialFolderPath(number);
    if (folder.empty()) return {};
    // A folder the platform names but that cannot be made through ForceFolder also gives "".
    if (!ForceFolder(folder)) return {};
    return platform::WithTrailingSlash(folder);
}

}  // namespace tavo
