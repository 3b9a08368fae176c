#pragma once

#include <string>

#include "platform/registry.h"

namespace tavo {

// Why a registry write probe failed: the kind (no rights, disk full, damaged file ...), the
// store's own reason for the log, and the hive's file.
struct RegistryWriteProblem {
    platform::RegFailure kind = platform::RegFailure::None;
    std::string reason;
    std::string file;
};

// True when both registry write probes succeed: the user's hive and the machine's hive
// (which only an administrator may change). On failure *problem says what failed first.
bool TestRegistryWrite(RegistryWriteProblem* problem = nullptr);

// For a removal, which frees space and must work on a full disk: true when the machine's hive
// can be opened for writing and is sound, without writing anything (the user's hive plays no
// part in it).
bool TestRegistryReach(RegistryWriteProblem* problem = nullptr);

// True when the process has administrator rights.
bool IsAdministrator();

// True on every platform this program supports (Windows 7 and later there).
bool IsNewerThanVista();

// The file names of all running processes, each followed by "|".
std::string RunningProcessNames();

// True when a running process has the file name (compared without regard to case).
bool IsProcessRunning(const std::string& name);

}  // namespace tavo
