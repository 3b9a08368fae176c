#pragma once

#include <sys/types.h>

#include <string>

namespace tavo::platform {

// The user an installation is for.
struct UserIds {
    uid_t uid = 0;
    gid_t gid = 0;
};

// The effective user, or, when root runs the setup on behalf of a desktop user (started
// through pkexec or sudo), that user: the files meant for the user belong to the user.
UserIds DesktopUser();

// The account whose files go into folder: the desktop user inside the home folder, else the
// effective user.
UserIds OwnerOfFilesIn(const std::string& folder);

// The folder opened (see safe_folder.h) for the account OwnerOfFilesIn names, its missing
// levels made for that account; false with refusal ("%a" sentence + "|" + folder) when it is
// a link, another account's or cannot be made.
bool MakeOwnedFolder(const std::string& folder, std::string* refusal = nullptr);

// Writes text as the file path (whole, through a new file renamed over it) in its folder,
// opened and made as MakeOwnedFolder does; the file belongs to that folder's account.
bool SaveOwnedFile(const std::string& path, const std::string& text, unsigned mode,
                   std::string* refusal = nullptr);

// Gives the file or folder itself (never what a link points to) to the user when it belongs
// to someone else and the process may change that; true when it belongs to the user then.
bool HandToUser(const std::string& path, const UserIds& user);

}  // namespace tavo::platform
