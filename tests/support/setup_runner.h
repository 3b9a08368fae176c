#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace tavo::test {

// What became of one run of the built setup.
struct SetupRun {
    int status = -1;
    bool stopped = false;  // the awaited line came and the run was stopped there
    std::string out;
    std::string err;
};

// Where a run is stopped: the n-th step line that holds text. The whole process group is
// frozen there (SIGSTOP, so nothing more reaches the disk), then atStop runs; the group is
// killed afterwards, as a power cut or a killed session would end it, or with resume goes on
// (the disk filled meanwhile, say).
struct StopAt {
    std::string text;
    int occurrence = 1;
    std::function<void()> atStop;
    bool resume = false;
};

// Runs a program in a process group of its own, standard input closed, the environment
// given added, standard output read line by line and standard error into errFile.
inline SetupRun RunSetup(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env,
                         const std::string& errFile, const StopAt& stopAt = {},
                         std::chrono::seconds limit = std::chrono::seconds(240)) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        ::unsetenv("DISPLAY");
        const int in = ::open("/dev/null", O_RDONLY);
        const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(e, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    ::close(pipeFds[1]);
    SetupRun result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    size_t scanned = 0;
    int seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.out.append(buffer, static_cast<size_t>(n));
        if (stopAt.text.empty() || result.stopped) continue;
        for (size_t at; (at = result.out.find(stopAt.text, scanned)) != std::string::npos;) {
            scanned = at + stopAt.text.size();
            if (++seen < stopAt.occurrence) continue;
            ::kill(-pid, SIGSTOP);
            if (stopAt.atStop) stopAt.atStop();
            result.stopped = true;
            if (stopAt.resume) {
                ::kill(-pid, SIGCONT);
                break;
            }
            ::kill(-pid, SIGKILL);
            break;
        }
        if (result.stopped && !stopAt.resume) break;
    }
    ::close(pipeFds[0]);
    const bool killed = result.stopped && !stopAt.resume;
    result.status = WaitForExit(pid, killed ? std::chrono::seconds(10) : std::chrono::seconds(5));
    if (result.status < 0) {
        ::kill(-pid, SIGKILL);
        WaitForExit(pid, std::chrono::seconds(5));
    }
    result.err = ReadFile(errFile);
    return result;
}

}  // namespace tavo::test
