#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/as_user.h"

namespace tavo::platform {

// The user who started root's run through pkexec or sudo: PKEXEC_UID, else SUDO_UID, a known
// account other than root. The environment is checked against the session: when the login
// uid or the nearest ancestor process that is not root's names another account, the variable
// was not set by the elevation and counts for nothing.
std::optional<UserIds> InvokingUser();

// The effective user, or, when root runs the setup on behalf of a desktop user (started
// through pkexec or sudo), that user: the files meant for the user belong to the user.
UserIds DesktopUser();

// The desktop user's home under the root prefix, "/" at the end: the account database's, never
// root's environment (sudo keeps HOME as root's, sudo -E as the caller's). Empty when the
// account has none.
std::string DesktopUserHome();

// The account whose files go into folder: the desktop user inside the desktop user's home,
// else the effective user. Root's own home is root's, whatever the environment says.
UserIds OwnerOfFilesIn(const std::string& folder);

// Runs work as the account folder's files are for (OwnerOfFilesIn): in place for the
// effective user, else in a child that has become that account (RunAsUser), so root opens
// nothing in another account's home. work answers whether it succeeded and fills in the
// refusal ("%a" sentence + "|" + folder) when not; a child that could not do the work at all
// refuses without a reason.
bool AsOwnerOf(const std::string& folder,
               const std::function<bool(const UserIds& owner, std::string& refusal)>& work,
               std::string* refusal);

// The folder opened (see safe_folder.h) for the account OwnerOfFilesIn names, its missing
// levels made for that account; false with refusal ("%a" sentence + "|" + folder) when it is
// a link, another account's or cannot be made. In another account's home the work is done by
// a child that has become that account (RunAsUser): root opens nothing there.
bool MakeOwnedFolder(const std::string& folder, std::string* refusal = nullptr);

// Writes text as the file path (whole, through a new file renamed over it) in its folder,
// opened and made as MakeOwnedFolder does, as that folder's account.
bool SaveOwnedFile(const std::string& path, const std::string& text, unsigned mode,
                   std::string* refusal = nullptr);

// Gives the file or folder itself (never what a link points to) to the user when it belongs
// to someone else and the process may change that; true when it belongs to the user then.
bool HandToUser(const std::string& path, const UserIds& user);

}  // namespace tavo::platform
