#pragma once

#include <string>

namespace tavo::platform {

// The unprivileged system account a service started by root runs under. On the machine it
// is "tavo-db"; under a private root it is "nobody", so that tests and the demo never add
// accounts to the machine.
std::string ServiceAccountName();

bool AccountExists(const std::string& name);

// Creates the account when it is missing (a system account with its own group, no home and
// no login shell). 0 or 1057; created tells whether this call made it. The system's tools
// are run by their full path; what they say goes to messages when given.
int EnsureServiceAccount(const std::string& name, bool& created, std::string* messages = nullptr);
bool RemoveServiceAccount(const std::string& name, std::string* messages = nullptr);

// Gives a folder and everything in it to the account, without following links.
bool GiveFolderToAccount(const std::string& folder, const std::string& name);

}  // namespace tavo::platform
