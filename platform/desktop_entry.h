#pragma once

#include <string>

namespace tavo::platform {

// A freedesktop desktop entry, the counterpart of a shell link.
struct DesktopEntry {
    std::string name;           // shown name
    std::string target;         // program, document or address
    std::string parameters;     // for a program
    std::string workingFolder;  // for a program
    std::string icon;           // theme icon name or file; none: the desktop's default
    std::string categories;     // menu categories ("A;B;") of an application
};

// The text of the entry, always an application: an executable started with its parameters in
// its folder; an address or any other file opened through xdg-open.
std::string DesktopEntryText(const DesktopEntry& entry);

// Writes the entry file whole or not at all, owned by the account the folder's files are for
// (OwnerOfFilesIn); false when it cannot be written. A folder that is a link or belongs to
// another account is refused: refusal then holds why ("%a" sentence + "|" + folder).
bool SaveDesktopEntry(const DesktopEntry& entry, const std::string& path,
                      std::string* refusal = nullptr);

}  // namespace tavo::platform
