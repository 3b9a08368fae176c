#pragma once

#include <string>

namespace tavo {

// The uninstall list install.log, which the installation writes into every folder it fills:
// one entry a line (CR LF), "Pfad " + a folder it created (with "/" at the end) or "Datei " +
// a file it wrote; the keywords in any case, other lines ignored. Two files are listed by
// bare name ("Datei libmysql.so", "Datei Tavo.old"); they lie beside the list.
//
// The list is worked from its last line to its first, so files go before their folders, and
// deletes itself at the end. Only what lies inside the folder that holds the list is touched
// (a path through a link that leads out of it counts as outside), and links in the link
// folders; any other line gets an open step line and deletes nothing.

// False when the list is missing or something it names could not be deleted or was refused.
// Lines inside keepFolder (when given) are passed over: the server's data stays unless the
// user chose to delete it.
bool ProcessInstallLog(const std::string& file, const std::string& keepFolder = {});

// Deletes one listed file with its step lines; true when it was deleted or was not there.
// Then removes the folders that became empty, upward from the file's folder up to and
// including floor (none when floor is empty or not above the file).
bool DeleteListedFile(const std::string& path, const std::string& floor = {});

// Removes a folder tree that holds no files, bottom-up; false, without a step line, when a
// file lies somewhere below it.
bool RemoveDirectoryTree(const std::string& dir);

}  // namespace tavo
