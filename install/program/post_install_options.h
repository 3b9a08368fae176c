#pragma once

#include <string>

#include "foundation/links.h"
#include "install/install_choices.h"
#include "setup/installed_product.h"

namespace tavo {

class TInstallList;

// The entries of the options list on the software page, in their order (3 is a separator).
enum class OptionEntry { StartMenu = 0, Desktop = 1, Autostart = 2, AllUsers = 4 };
std::string OptionCaption(OptionEntry entry);

// The folders the links go to, with "/" at the end (empty: this machine has no such folder);
// they may not exist yet.
struct LinkFolders {
    std::string startMenuGroup;  // program, home page, help and remote-support links
    std::string serviceGroup;    // repair, log-mode and uninstall links: always the user's
    std::string desktop;
    std::string autostart;
};
LinkFolders LinkFoldersFor(bool allUsers);

// Creates the chosen links to the program in programDir, each listed in the uninstall list
// in creation order, with their step lines. The number of counted links it tried.
int ApplyOptions(const std::string& programDir, const LinkOptions& options, TInstallList& list);

// One counted link of a checked entry to a program (base name; empty: the product) in
// programDir with its parameters, with its step lines; listed when it was written.
struct OptionLink {
    OptionEntry entry;
    std::string nameWithoutExtension;
    std::string base;
    std::string parameters;
};
bool CreateOptionLink(bool checked, const OptionLink& link, const std::string& programDir,
                      const LinkAppearance& look, TInstallList& list, int& chosen);

}  // namespace tavo
