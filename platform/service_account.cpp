/*
 * Manages the unprivileged account a service runs under. Its name depends on whether a private
 * root is set. The system's useradd creates it when it is missing and userdel deletes it. A data
 * folder can be handed to it. After useradd the name is looked up again, so a tool that answers 0
 * without making the account still yields 1057 and created stays false.
 */
#include "platform/service_account.h"

#include <pwd.h>
#include <unistd.h>

#include "platform/root.h"
#include "platform/run_program.h"
#include "platform/safe_folder.h"
#include "platform/service_manager.h"

namespace tavo::platform {

std::string ServiceAccountName() {
    return RootPrefix().empty() ? "tavo-db" : "nobody";
}

bool AccountExists(const std::string& name) {
    return !name.empty() && ::getpwnam(name.c_str()) != nullptr;
}

int EnsureServiceAccount(const std::string& name, bool& created) {
    created = false;
    if (AccountExists(name)) return 0;
    // useradd would read a name starting with "-" as an option, so such a name is refused before
    // any program runs.
    if (name.empty() || name[0] == '-') return kErrorNoSuchAccount;
    const int code =
        RunProgram("useradd", {"--system", "--user-group", "--no-create-home", "--home-dir",
                               "/nonexistent", "--shell", "/usr/sbin/nologin", name});
    created = code == 0 && AccountExists(name);
    return created ? 0 : kErrorNoSuchAccount;
}

bool RemoveServiceAccount(const std::string& name) {
    // An account that is missing counts as not removed, and no program is run for it.
    if (!AccountExists(name) || name[0] == '-') return false;
    return RunProgram("userdel", {name}) == 0;
}

bool GiveFolderToAccount(const std::string& folder, const std::string& name) {
    const passwd* account = ::getpwnam(name.c_str());
    if (!account || folder.empty()) return false;
    // By descriptors, never by a path ending in "/": that would follow a link put in the
    // folder's place and give the link's target away.
    return GiveTreeNoFollow(folder, account->pw_uid, account->pw_gid);
}

}  // namespace tavo::platform
