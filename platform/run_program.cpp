/*
 * Runs a program in a forked child and collects what it writes. Both pipes are made before fork;
 * the parent then closes its write ends, drains both read ends through poll until each reports end
 * of file, and only then reaps the child, so a child that fills a pipe is never left blocked while
 * the parent waits.
 */
#include "platform/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/child_descriptors.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// A pipe from the child to this process; the read end stays here.
struct Pipe {
    UniqueFd readEnd, writeEnd;
    bool Open() {
        int fds[2];
        // Close-on-exec keeps these ends out of other programs; dup2 onto 1 or 2 in the child
        // gives a copy without that flag.
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        readEnd = UniqueFd(fds[0]);
        writeEnd = UniqueFd(fds[1]);
        return true;
    }
};

// Reads both pipes until the child has closed them; what comes goes to its string.
void Drain(Pipe& out, std::string* output, Pipe& err, std::string* errors) {
    pollfd fds[2] = {{out.readEnd.get(), POLLIN, 0}, {err.readEnd.get(), POLLIN, 0}};
    std::string* sinks[2] = {output, errors};
    char buffer[4096];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            // End of file or a read error retires that pipe; a pipe with no sink ends once the
            // child's close-on-exec copy closes at exec.
            if (n <= 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                continue;
            }
            if (sinks[i]) sinks[i]->append(buffer, static_cast<size_t>(n));
        }
    }
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output, std::string* errors) {
    const std::string path =
        program.find('/') == std::string::npos ? FindProgram(program) : program;
    if (path.empty()) return -1;
    Pipe out, err;
    if (!out.Open() || !err.Open()) return -1;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        // Standard input reads /dev/null; standard output also goes there when no output is
        // wanted, or stays the caller's if /dev/null could not be opened.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) ::dup2(null, 0);
        ::dup2(output ? out.writeEnd.get() : (null >= 0 ? null : 1), 1);
        if (errors) ::dup2(err.writeEnd.get(), 2);
        CloseInheritedOnExec();
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    // Left open, these write ends would keep both pipes alive in this process and Drain would
    // never see end of file.
    out.writeEnd.Reset();
    err.writeEnd.Reset();
    Drain(out, output, err, errors);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by signal 9 yields 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace tavo::platform
