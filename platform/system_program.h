#pragma once

#include <string>

namespace tavo::platform {

// The full path of a program of the system that root runs (useradd, userdel, systemctl):
// taken from the fixed system folders /usr/sbin, /usr/bin, /sbin and /bin, never from PATH,
// and only when it is a regular executable file owned by root that nobody else may change.
// Empty when there is none.
std::string SystemProgram(const std::string& name);

}  // namespace tavo::platform
