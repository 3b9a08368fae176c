#pragma once

#include <string>

namespace tavo::platform {

// The first folder on the way from "/" to folder that the account cannot enter (search
// right), or empty when the account reaches the deepest existing level of folder. Folders
// that do not exist yet are made by the setup later and are not asked about. For an account
// that exists the answer is the kernel's own (a child takes the account's identity and asks);
// one that is still to be made has no groups and owns nothing, so only the rights of others
// count. An empty account (the service runs as the caller) reaches everything.
std::string FolderBarringAccount(const std::string& folder, const std::string& account);

}  // namespace tavo::platform
