/*
 * Writes and edits the freedesktop menu files that show a program group as a submenu. One is a
 * merged menu file that gathers the links of the group's category; the other is a directory entry
 * that gives the submenu its name and icon. MenuGroupFilesFor picks both paths from the
 * lower-cased group name and the all-users flag. SaveMenuGroup fills them, and DropMenuGroupIcon
 * later rewrites the directory entry. The icon folder helpers give where an icon for such an entry
 * goes.
 */
#include "platform/menu_group.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/desktop_user.h"
#include "platform/folders.h"
#include "platform/root.h"

namespace tavo::platform {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// R$XDG_DATA_HOME/, the folder that holds the user's applications folder.
std::string UserDataFolder() {
    std::string applications = SpecialFolderPath(2);
    // The path is expected to end in "applications/"; erasing that many characters from its end
    // leaves the parent folder.
    applications.erase(applications.size() - std::string("applications/").size());
    return applications;
}

// The group's name may come from a text file; only plain characters reach the XML.
std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

MenuGroupFiles MenuGroupFilesFor(const std::string& group, bool allUsers) {
    // Only the file names are lower-cased: "Tavo Tools" gives "tavo tools.menu", while the shown
    // name and the category keep the original case.
    const std::string id = Lower(group);
    if (allUsers)
        return {UnderRoot("/etc/xdg/menus/applications-merged/") + id + ".menu",
                UnderRoot("/usr/local/share/desktop-directories/") + id + ".directory"};
    return {AppDataFolder() + "menus/applications-merged/" + id + ".menu",
            UserDataFolder() + "desktop-directories/" + id + ".directory"};
}

std::string MenuGroupCategory(const std::string& group) {
    return "X-" + group;
}

bool SaveMenuGroup(const std::string& group, const std::string& icon, bool allUsers) {
    const MenuGroupFiles files = MenuGroupFilesFor(group, allUsers);
    // The <Directory> element names the entry by its file name alone, such as "tavo.directory",
    // which the menu system looks up in its directory-entry folders.
    const std::string directoryName =
        files.directoryFile.substr(files.directoryFile.rfind('/') + 1);
    const std::string menu =
        "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
        "<Menu>\n"
        "  <Name>Applications</Name>\n"
        "  <Menu>\n"
        "    <Name>" +
        XmlText(group) +
        "</Name>\n"
        "    <Directory>" +
        XmlText(directoryName) +
        "</Directory>\n"
        "    <Include>\n"
        "      <Category>" +
        XmlText(MenuGroupCategory(group)) +
        "</Category>\n"
        "    </Include>\n"
        "  </Menu>\n"
        "</Menu>\n";
    // Name= takes the group without escaping, because desktop entries are not XML.
    std::string directory = "[Desktop Entry]\nVersion=1.0\nType=Directory\nName=" + group + "\n";
    // Icon= is written only for a nonempty icon. The menu file is saved first: if it fails, the
    // entry is not touched, and if the entry then fails, the menu file stays written.
    if (!icon.empty()) directory += "Icon=" + icon + "\n";
    // The user's menu files and their folders are the user's, also when root writes them.
    return SaveOwnedFile(files.menuFile, menu, 0644) &&
           SaveOwnedFile(files.directoryFile, directory, 0644);
}

std::string MenuGroupFolder(const std::string& group, bool allUsers) {
    // Unlike the menu file names, the folder keeps the group's case.
    return SpecialFolderPath(allUsers ? 23 : 2) + group + "/";
}

bool DropMenuGroupIcon(const std::string& group, const std::string& icon, bool allUsers) {
    const std::string file = MenuGroupFilesFor(group, allUsers).directoryFile;
    std::ifstream in(file, std::ios::binary);
    // A missing entry has no icon to drop, which counts as success.
    if (!in) return true;
    std::ostringstream kept;
    std::string line;
    bool named = false;
    while (std::getline(in, line)) {
        // A line matches with or without a trailing carriage return, and every matching line goes.
        if (line == "Icon=" + icon || line == "Icon=" + icon + "\r") {
            named = true;
            continue;
        }
        // Each kept line gets a newline unless it was read at end of file, so a last line without
        // a newline stays without one.
        kept << line << (in.eof() ? "" : "\n");
    }
    if (in.bad()) return false;
    // The file is rewritten only when a line was dropped.
    return !named || SaveOwnedFile(file, kept.str(), 0644);
}

std::string IconThemeFolder(bool allUsers) {
    const std::string base =
        allUsers ? UnderRoot("/usr/local/share/icons/") : UserDataFolder() + "icons/";
    return base + "hicolor/";
}

std::string ScalableIconFolder(bool allUsers) {
    return IconThemeFolder(allUsers) + "scalable/apps/";
}

}  // namespace tavo::platform
