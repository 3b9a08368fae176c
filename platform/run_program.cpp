#include "platform/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process.h"
#include "platform/unique_fd.h"

namespace tavo::platform {

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               std::string* output) {
    const std::string path =
        program.find('/') == std::string::npos ? FindProgram(program) : program;
    if (path.empty()) return -1;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    UniqueFd readEnd(out[0]);
    UniqueFd writeEnd(out[1]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) ::dup2(null, 0);
        ::dup2(output ? writeEnd.get() : (null >= 0 ? null : 1), 1);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    writeEnd.Reset();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (output) output->append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace tavo::platform
