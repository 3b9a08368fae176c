#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace tavo::platform {

// What a setup run as root starts is what it wrote, not whatever lies under that name when it
// starts: the program is opened without following a link, in a folder chain no other account
// can change (see safe_folder.h), and accepted only as a regular file of root (or of the
// effective user) that no one else may write. It is then started through that descriptor.
struct TrustedProgram {
    UniqueFd fd;
    std::string refusal;      // when refused: a German sentence, "%a" for refusedPath
    std::string refusedPath;  // the program or the folder that was refused
    bool ok() const { return fd.valid(); }
};
TrustedProgram OpenTrustedProgram(const std::string& path);

// Starts the opened program (argv[0] is path) with its arguments in folder, detached or not,
// as SpawnProgram does.
SpawnResult SpawnTrustedProgram(const TrustedProgram& program, const std::string& path,
                                const std::vector<std::string>& args, const std::string& folder,
                                bool detached);

// Runs the opened program with standard input and output on /dev/null and waits for its end:
// its exit code (128 + signal when killed), -1 when it could not be started.
int RunTrustedProgram(const TrustedProgram& program, const std::string& path,
                      const std::vector<std::string>& args);

}  // namespace tavo::platform
