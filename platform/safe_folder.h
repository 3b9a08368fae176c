#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace tavo::platform {

// Folders that a setup run as root writes into must be out of reach of every other account:
// whoever can rename a level of the path can point root's writes anywhere. These helpers
// open a folder level by level from "/" with O_NOFOLLOW, judge each level on its opened
// descriptor, and work below it only through descriptors, so a level swapped for a link
// after the check is never followed.

// What a folder chain must satisfy, and what may be mended on the way.
struct FolderRules {
    uid_t owner = 0;  // the account the folder is for: the setup's own, or a desktop user's
    gid_t group = 0;
    bool create = false;         // missing levels are made (0755, given to owner)
    bool takeOverEmpty = false;  // the last level: an empty folder of another account is taken
};

// A trusted level: a real folder of root, of the effective user or of the owner, that no one
// else may change (not writable by group or others; a folder of root with the sticky bit, as
// /tmp, only on the way). A link is followed only when root or the effective user made it.
// The last level is made the owner's and closed to others when it is the setup's own (or an
// empty one it takes over); one of another account, or one that others may change and that
// cannot be mended, is refused.
struct OpenedFolder {
    UniqueFd fd;                    // the folder, when it passed
    std::string refusal;            // otherwise why: a German sentence, "%a" for the folder
    std::string refusedFolder;      // the folder refused, "/" at the end
    bool unsafe = false;            // refused for what another account can do there
    std::vector<std::string> made;  // the levels this call made, outermost first
    bool ok() const { return fd.valid(); }
};
OpenedFolder OpenSafeFolder(const std::string& path, const FolderRules& rules);

// The rules for a folder the setup itself writes into (owner: the effective user).
FolderRules SetupFolderRules(bool create, bool takeOverEmpty);

// Writes text as file name in the opened folder: a new file made with O_EXCL|O_NOFOLLOW under
// a temporary name, given mode and owner, then renamed over name (a link there is replaced,
// never followed). False when it cannot be written.
bool ReplaceFileIn(int folderFd, const std::string& name, const std::string& text, mode_t mode,
                   uid_t owner, gid_t group);

// Visits folder (opened) and every folder and regular file below it, each opened relative to
// its folder's descriptor without following links; links and other kinds are passed over.
// visit gets the entry's descriptor, its state and its path relative to the folder ("" for
// the folder itself, "a/b" below it); it answers false for a failure, the walk goes on.
// False when any visit failed or a level could not be read.
using TreeVisit = std::function<bool(int fd, const struct stat& st, const std::string& relative)>;
bool WalkTreeNoFollow(int folderFd, const TreeVisit& visit);

// Gives the folder and everything below it to the account, never through a link; a file
// with more than one name is passed over (and counts as a failure), since its other name
// may lie outside. False when the folder could not be opened or an entry was not given.
bool GiveTreeNoFollow(const std::string& folder, uid_t owner, gid_t group);

// Takes a folder that another account was given back for the effective user: the folder
// itself first (its ACLs dropped, closed to everyone else), then everything below it, never
// through a link. False when the folder could not be opened, an entry was not taken, or the
// tree holds anything but folders and regular files (a link the former owner planted).
bool TakeTreeBack(const std::string& folder);

}  // namespace tavo::platform
