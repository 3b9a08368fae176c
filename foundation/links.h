#pragma once

#include <string>

namespace tavo {

// How a link shows: its icon (a theme icon name or a file) and the menu categories that
// file it into a start-menu group; both may be empty.
struct LinkAppearance {
    std::string icon;
    std::string categories;
};

// Creates a shortcut (a desktop entry here) at linkPath, which must end in the platform's
// link extension and name a folder; false when it cannot be written. A folder that is a link
// or another account's is refused: refusal then holds the reason ("%a" text + "|" + folder).
bool CreateWinLink(const std::string& target, const std::string& linkPath,
                   const std::string& workingFolder, const std::string& parameters,
                   const LinkAppearance& appearance = {}, std::string* refusal = nullptr);

// The special folder of a Windows folder number with "/" at the end, created when missing;
// empty when this platform has no such folder.
std::string SpecialFolder(int number);

}  // namespace tavo
