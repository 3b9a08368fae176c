#pragma once

#include <string>

namespace tavo::platform {

// The running program's own file, opened once (the program start asks first), so that what
// it carries stays readable when the file is deleted or replaced while it runs. The path
// opens that same file again ("/proc/self/fd/N"); without a descriptor it is the program
// file's path.
int OwnProgramFd();
std::string OwnProgramPath();

}  // namespace tavo::platform
