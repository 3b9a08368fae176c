/*
 * Carries out the shell's open action for a name or an address. Addresses go straight to xdg-open;
 * other names are resolved against the folder and then PATH, run directly when they are executable
 * regular files, and otherwise handed to xdg-open. errno values become result codes through
 * CodeOfErrno, xdg-open's exit status through CodeOfOpener. Unless the caller waits for it,
 * OpenWithDesktop polls the opener for up to ten seconds, running the idle step between polls.
 */
#include "platform/shell_open.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/process.h"

namespace tavo::platform {
namespace {

constexpr int kSuccess = 42;

// Anything not listed, for example ELOOP, becomes 31.
int CodeOfErrno(int err) {
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
            return 5;
        case ENOEXEC:
            return 11;
        case ENOMEM:
            return 8;
        default:
            return 31;
    }
}

// xdg-open's exit codes: 0 done, 1 bad call, 2 file missing, 3 no tool, 4 action failed.
int CodeOfOpener(int exitCode) {
    // Only a missing file keeps its own code; a bad call, a missing tool and a failed action all
    // become 31.
    switch (exitCode) {
        case 0:
            return kSuccess;
        case 2:
            return 2;
        default:
            return 31;
    }
}

ShellOpenResult OpenWithDesktop(const std::string& target, const std::string& folder, bool waitable,
                                const IdleStep& idle) {
    const SpawnResult started = SpawnProgram("xdg-open", {target}, folder, false);
    // A missing xdg-open means no application can open the target, so it is 31 rather than file
    // not found.
    if (started.pid < 0) return {started.error == ENOENT ? 31 : CodeOfErrno(started.error), -1};
    if (waitable) return {kSuccess, started.pid};
    // The opener hands the target over and ends; one that takes longer counts as started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The exit status is checked about every 10 ms; an opener still running at the deadline counts
    // as success.
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto code = PollExit(started.pid)) return {CodeOfOpener(*code), -1};
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {kSuccess, -1};
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool IsAddress(const std::string& text) {
    for (const char* scheme : {"http:", "https:", "mailto:", "mail:", "ftp:", "file:"}) {
        const std::string s = scheme;
        if (text.size() >= s.size()) {
            bool same = true;
            for (size_t i = 0; i < s.size(); ++i)
                same = same && std::tolower(static_cast<unsigned char>(text[i])) == s[i];
            if (same) return true;
        }
    }
    return false;
}

ShellOpenResult ShellOpen(const std::string& file, const std::string& parameters,
                          const std::string& folder, bool waitable, const IdleStep& idle) {
    if (file.empty()) return {2, -1};
    if (IsAddress(file)) return OpenWithDesktop(file, folder, waitable, idle);
    // A folder that is given but is not a directory is path not found (3), checked before any
    // search.
    if (!folder.empty() && !IsDirectory(folder)) return {3, -1};
    // A bare name is looked for in the folder first, then on PATH.
    std::string path = file;
    // Only names without "/" are searched; a name found neither in the folder nor on PATH is file
    // not found (2).
    if (file.find('/') == std::string::npos) {
        const std::string inFolder = folder.empty() ? std::string() : folder + "/" + file;
        path = !inFolder.empty() && ::access(inFolder.c_str(), F_OK) == 0 ? inFolder
                                                                          : FindProgram(file);
        if (path.empty()) return {2, -1};
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {CodeOfErrno(errno), -1};
    // An executable regular file runs itself with the split parameters; anything else, such as a
    // document or a folder, goes to xdg-open and the parameters are dropped.
    if (S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) {
        const SpawnResult started =
            SpawnProgram(path, SplitParameters(parameters), folder, !waitable);
        if (started.pid < 0) return {CodeOfErrno(started.error), -1};
        // The pid is returned only when the caller asked to wait; otherwise -1.
        return {kSuccess, waitable ? started.pid : -1};
    }
    return OpenWithDesktop(path, folder, waitable, idle);
}

}  // namespace tavo::platform
