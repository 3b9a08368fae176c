/*
 * Opens a program file through a folder chain checked by OpenSafeFolder and keeps it only when it
 * is a regular file, reached without a link, owned by root or the effective user, with no group or
 * other write bit. It then starts that same descriptor with fexecve, so what was checked is what
 * runs. Spawn and Run both use a close-on-exec pipe: the child writes errno into it only when the
 * start fails, and a started program closes it, so the parent's read gives either that errno or
 * end of file. The TrustedProgram must stay open until a start returns.
 */
#include "platform/trusted_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_descriptors.h"
#include "platform/safe_folder.h"

namespace tavo::platform {
namespace {

// A refusal carries no descriptor, so ok() is false; the sentence and path are kept for the
// caller's message.
TrustedProgram Refused(const std::string& sentence, const std::string& path) {
    TrustedProgram refused;
    refused.refusal = sentence;
    refused.refusedPath = path;
    return refused;
}

// Path becomes argv[0], then the arguments, ending in nullptr; the pointers point into the
// callers' strings, which stay alive across the fork.
std::vector<char*> ArgumentVector(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// In the child: starts the descriptor or reports errno through the pipe and ends.
[[noreturn]] void ExecDescriptor(int programFd, char* const* argv, const std::string& folder,
                                 int reportFd, bool quiet) {
    ::signal(SIGPIPE, SIG_DFL);
    // Only standard input and output are redirected; if /dev/null cannot be opened, the child
    // keeps the streams it inherited.
    if (quiet) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
        }
    }
    CloseInheritedOnExec();
    // A script's interpreter reads it through /dev/fd: its descriptor stays open across the
    // start (with close-on-exec the start fails with ENOENT). A binary does not get it.
    char magic[2] = {};
    // pread reads at offset 0 without moving the file offset; only a file starting with "#!" has
    // its close-on-exec flag cleared.
    if (::pread(programFd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
        magic[0] == '#' && magic[1] == '!')
        ::fcntl(programFd, F_SETFD, 0);
    // With an empty folder there is no chdir; a failed chdir skips the start, and its errno is
    // reported. fexecve returns only on failure.
    if (folder.empty() || ::chdir(folder.c_str()) == 0) ::fexecve(programFd, argv, environ);
    const int err = errno;
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// errno of a failed start reported by the child; 0 when it started.
int StartError(int readFd) {
    // A started program closes the write end, so read returns 0 and err stays 0; a short read also
    // counts as a start. EINTR is retried.
    int err = 0;
    ssize_t n;
    do {
        n = ::read(readFd, &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

}  // namespace

TrustedProgram OpenTrustedProgram(const std::string& path) {
    // Example "/usr/sbin/useradd": slash is 9, the folder is "/usr/sbin/" and the name is
    // "useradd"; a path ending in '/' has no name and is refused.
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash + 1 >= path.size())
        return Refused("Das Programm %a ist kein absoluter Pfad", path);
    const OpenedFolder folder =
        OpenSafeFolder(path.substr(0, slash + 1), SetupFolderRules(false, false));
    if (!folder.ok()) return Refused(folder.refusal, folder.refusedFolder);
    TrustedProgram program;
    // O_NOFOLLOW makes a final link fail with ELOOP; O_NONBLOCK keeps a FIFO under that name from
    // blocking the open.
    program.fd = UniqueFd(::openat(folder.fd.get(), path.substr(slash + 1).c_str(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // errno comes from openat, or from fstat when the open worked, and chooses between the two
    // sentences.
    if (!program.fd.valid() || ::fstat(program.fd.get(), &st) != 0)
        return Refused(errno == ELOOP ? "Das Programm %a ist eine Verknüpfung"
                                      : "Das Programm %a kann nicht geöffnet werden",
                       path);
    if (!S_ISREG(st.st_mode)) return Refused("Das Programm %a ist keine Datei", path);
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return Refused("Das Programm %a gehört einem anderen Benutzer", path);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return Refused("Das Programm %a kann von anderen Benutzern geändert werden", path);
    return program;
}

SpawnResult SpawnTrustedProgram(const TrustedProgram& program, const std::string& path,
                                const std::vector<std::string>& args, const std::string& folder,
                                bool detached) {
    if (!program.ok()) return {-1, EACCES};
    std::vector<char*> argv = ArgumentVector(path, args);
    int report[2];
    // Both pipe ends are close-on-exec, so in the started program they close and the parent's read
    // ends.
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    const UniqueFd readEnd(report[0]);
    UniqueFd writeEnd(report[1]);
    // A detached program runs in a grandchild, so nobody has to wait for its end.
    const pid_t pid = ::fork();
    if (pid < 0) return {-1, errno};
    if (pid == 0) {
        // setsid gives the child a new session; the intermediate child exits at once, and the
        // grandchild starts the program and reports through the same pipe.
        if (detached) {
            ::setsid();
            const pid_t grandchild = ::fork();
            if (grandchild < 0) ::_exit(127);
            if (grandchild > 0) ::_exit(0);
        }
        ExecDescriptor(program.fd.get(), argv.data(), folder, writeEnd.get(), false);
    }
    // The parent must drop its own write end, or the read below would never see end of file.
    writeEnd.Reset();
    const int err = StartError(readEnd.get());
    // Only the short-lived intermediate child is reaped here; the grandchild is not this process's
    // child.
    if (detached) ::waitpid(pid, nullptr, 0);
    if (err != 0) {
        // A child that failed to start exits 127 and is reaped before the error returns; on
        // success the caller waits for it.
        if (!detached) ::waitpid(pid, nullptr, 0);
        return {-1, err};
    }
    return {pid, 0};
}

int RunTrustedProgram(const TrustedProgram& program, const std::string& path,
                      const std::vector<std::string>& args) {
    if (!program.ok()) return -1;
    std::vector<char*> argv = ArgumentVector(path, args);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    const UniqueFd readEnd(report[0]);
    UniqueFd writeEnd(report[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) ExecDescriptor(program.fd.get(), argv.data(), "", writeEnd.get(), true);
    writeEnd.Reset();
    const int err = StartError(readEnd.get());
    int status = 0;
    // The child is reaped even after a failed start; any waitpid error other than EINTR gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (err != 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Example: a program killed by SIGTERM (15) gives 143.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace tavo::platform
