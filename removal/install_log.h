#pragma once

#include <string>

namespace tavo {

// The uninstall list install.log, which the installation writes into every folder it fills:
// one entry a line (CR LF), "Pfad " + a folder it created (with "/" at the end) or "Datei " +
// a file it wrote; the keywords in any case, other lines ignored. Two files are listed by
// bare name ("Datei libmysql.so", "Datei Tavo.old"); they lie beside the list.
//
// The list is worked from its last line to its first, so files go before their folders, and
// deletes itself at the end. Only what lies inside the folder that holds the list is touched,
// reached from that folder without passing through a link (a listed entry that is a link, or
// lies behind one, counts as outside), and the product's own links in the link folders; any
// other line gets an open step line and deletes nothing.
//
// A list that cannot be trusted as a whole (a control character inside a line, such as a
// zero-filled block or a line end of CR alone, or a list that cannot be read) deletes nothing
// and stays; a missing list deletes nothing either. The caller then keeps the uninstall
// entry, so the removal can be repeated.

enum class ListResult {
    Done,        // everything listed is gone or was not there
    Incomplete,  // something listed stays or was refused (open step lines)
    Missing,     // no list: nothing deleted, a notice given
    Unusable,    // damaged or unreadable: nothing deleted, an error step line
};

ListResult RemoveByInstallLog(const std::string& file, const std::string& keepFolder = {});

// True only when the list was worked through and everything it names is gone. Lines inside
// keepFolder (when given) are passed over: the server's data stays unless the user chose to
// delete it.
bool ProcessInstallLog(const std::string& file, const std::string& keepFolder = {});

// Deletes one listed file (never a folder; a link itself, never what it names) with its step
// lines; true when it was deleted or was not there. Then removes the folders that became
// empty, upward from the file's folder up to and including floor (none when floor is empty or
// not above the file). The folders below floor are never entered through a link.
bool DeleteListedFile(const std::string& path, const std::string& floor = {});

// Removes a folder tree that holds no files, bottom-up, without entering links; false,
// without a step line, when a file (or a link) lies somewhere below it.
bool RemoveDirectoryTree(const std::string& dir);

}  // namespace tavo
