#pragma once

#include <string>

namespace tavo::platform {

// The root prefix R of every system location, from TAVO_ROOT; empty means the real system.
// It carries no trailing "/", so R + "/etc/" is always a well-formed path.
std::string RootPrefix();

// R + absolute path.
std::string UnderRoot(const std::string& absolutePath);

// Ensures a folder path ends in "/".
std::string WithTrailingSlash(std::string folder);

// Creates a folder and its parents; true when it exists afterwards. The levels made here get
// 0755 and the folder itself the given mode, whatever the umask (01777 for a shared folder
// such as R/tmp, 0700 for a folder of the user alone).
bool MakeFolders(const std::string& folder, unsigned mode = 0755);

// The German reason for an errno value, for messages and the log.
std::string ErrnoText(int err);

}  // namespace tavo::platform
