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

// Gives the file or folder itself (never what a link points to) to the user when it belongs
// to someone else and the process may change that; true when it belongs to the user then.
bool HandToUser(const std::string& path, const UserIds& user);

}  // namespace tavo::platform
