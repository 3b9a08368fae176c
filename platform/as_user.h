#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace tavo::platform {

// An account by its numbers.
struct UserIds {
    uid_t uid = 0;
    gid_t gid = 0;
    bool operator==(const UserIds&) const = default;
};

// The process's own effective account.
UserIds EffectiveUser();

// Work that root does for another account runs in a child that has become that account: its
// supplementary groups, and its gid and uid as real, effective and saved ids, so there is no
// way back to root and the kernel judges every open, create and rename as the account's own.
// Nothing the account controls (a link, a folder swapped in) can then steer root. The child
// writes nothing to the log and leaves by _exit; it hands back the one text work returned.
// Nothing when the child could not become the account, failed or died. For the process's own
// account work runs in place.
std::optional<std::string> RunAsUser(const UserIds& user, const std::function<std::string()>& work);

}  // namespace tavo::platform
