/*
 * Starts programs and collects their exit. SpawnProgram resolves a bare name through FindProgram
 * and forks; the child execs, or for a detached start a grandchild does, left behind when the
 * child exits at once. A close-on-exec pipe carries errno back when chdir or exec fails, so the
 * caller gets the reason instead of a running child. PollExit later reads the exit status without
 * blocking.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/child_descriptors.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// In the child: runs the program or reports errno through the pipe and ends.
[[noreturn]] void ExecChild(const std::string& path, const std::vector<std::string>& args,
                            const std::string& folder, bool detached, int reportFd) {
    if (detached) ::setsid();
    ::signal(SIGPIPE, SIG_DFL);
    CloseInheritedOnExec();
    // A folder that cannot be entered is reported through the pipe like a failed exec, and the
    // program is not started.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        const int err = errno;
        [[maybe_unused]] const ssize_t n = ::write(reportFd, &err, sizeof err);
        ::_exit(127);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    // Reached only when execv failed; a successful exec closes the write end through O_CLOEXEC
    // without writing anything.
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t pos = 0;
    while (pos <= path.size()) {
        const size_t end = std::min(path.find(':', pos), path.size());
        // An empty entry stands for the current folder: with PATH "/bin:" the loop tries
        // /bin/name, then at pos 5, where end is clamped to the size 5, ./name.
        const std::string dir = end > pos ? path.substr(pos, end - pos) : ".";
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        pos = end + 1;
    }
    return {};
}

SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, bool detached) {
    const std::string path =
        program.find('/') == std::string::npos ? FindProgram(program) : program;
    if (path.empty()) return {-1, ENOENT};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const UniqueFd readEnd(report[0]);
    UniqueFd writeEnd(report[1]);
    // A detached program runs in a grandchild, so nobody has to wait for its end.
    const pid_t pid = ::fork();
    if (pid < 0) return {-1, errno};
    if (pid == 0) {
        if (detached) {
            const pid_t grandchild = ::fork();
            if (grandchild < 0) ::_exit(127);
            if (grandchild > 0) ::_exit(0);
        }
        ExecChild(path, args, folder, detached, writeEnd.get());
    }
    // The parent must drop its own write end, or the read below would never see end of file after
    // a successful exec.
    writeEnd.Reset();
    int err = 0;
    ssize_t n;
    do {
        n = ::read(readEnd.get(), &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    // The intermediate child exits right after its fork, so this wait only reaps it.
    if (detached) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    // A whole int means chdir or exec failed and the child ended with 127; a child that is not
    // detached is reaped here.
    if (n == static_cast<ssize_t>(sizeof err)) {
        if (!detached) ::waitpid(pid, nullptr, 0);
        return {-1, err};
    }
    return {pid, 0};
}

// Empty while the child runs; a normal exit gives its status, and a death by signal gives 128 plus
// the signal, so SIGKILL (9) gives 137.
std::optional<int> PollExit(pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == 0) return std::nullopt;
    if (done < 0) return 127;  // not our child (any more): nothing to wait for
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return std::nullopt;
}

// Blanks outside double quotes split; the quotes group and vanish. a "b c" "" gives a, b c and one
// empty argument, since a quote marks the argument as present; an unclosed quote runs to the end.
std::vector<std::string> SplitParameters(const std::string& parameters) {
    std::vector<std::string> args;
    std::string current;
    bool quoted = false;
    bool any = false;
    for (const char c : parameters) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) args.push_back(current);
    return args;
}

}  // namespace tavo::platform
