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

// For a full disk, a used-up quota or a read-only file system: the message that names the
// folder of path ("...%a...|folder"), for step lines and notices; "" for any other error.
std::string DiskFailureText(int err, const std::string& path);

// Why a write to path failed when the reason itself was not kept (a worker's write, a rename):
// the message for a file system that is full or read-only now, else fallback.
std::string WriteFailureText(const std::string& path, const std::string& fallback);

}  // namespace tavo::platform
