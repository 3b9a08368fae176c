#pragma once

#include <string>

namespace tavo::platform {

// A start-menu group (a folder of links in the programs folder) as freedesktop menus know
// it. The links lie in a folder below the applications folder and carry the group's
// category; a menu file merged into the applications menu gathers that category into one
// submenu, and a directory entry gives the submenu its name and icon:
//   all users  R/etc/xdg/menus/applications-merged/<id>.menu
//              R/usr/local/share/desktop-directories/<id>.directory
//   the user   R$XDG_CONFIG_HOME/menus/applications-merged/<id>.menu
//              R$XDG_DATA_HOME/desktop-directories/<id>.directory
// where <id> is the group's name in lower case.
struct MenuGroupFiles {
    std::string menuFile;
    std::string directoryFile;
};
MenuGroupFiles MenuGroupFilesFor(const std::string& group, bool allUsers);

// The category that puts a link into the group's submenu ("X-" + name).
std::string MenuGroupCategory(const std::string& group);

// Writes both files (each whole or not at all); false when one cannot be written.
bool SaveMenuGroup(const std::string& group, const std::string& icon, bool allUsers);

// The folder of the group's links: the applications folder + the group's name + "/".
std::string MenuGroupFolder(const std::string& group, bool allUsers);

// Takes the line "Icon=" + icon out of the group's directory entry, the rest kept as it is
// (the submenu then shows the desktop's own folder icon); false when the entry names the icon
// and cannot be rewritten.
bool DropMenuGroupIcon(const std::string& group, const std::string& icon, bool allUsers);

// The icon theme the product's icon goes into, and its folder for scalable application icons:
//   all users  R/usr/local/share/icons/hicolor/        + scalable/apps/
//   the user   R$XDG_DATA_HOME/icons/hicolor/          + scalable/apps/
std::string IconThemeFolder(bool allUsers);
std::string ScalableIconFolder(bool allUsers);

}  // namespace tavo::platform
