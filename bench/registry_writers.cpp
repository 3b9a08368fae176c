// Four processes writing 1,000 values each into one machine hive at once, under a private
// root: prints how long each writer took and how many writes failed, so that the fairness of
// the wait for a busy hive can be read off (a plain program: it prints its figures).
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

constexpr int kWriters = 4;
constexpr int kEach = 1000;

// One writer: its failures as the exit code (capped), its time on a pipe.
int Write(const std::string& prefix, int timeOut) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    tavo::platform::Registry reg(tavo::platform::RegHive::LocalMachine);
    int failed = reg.OpenKey("\\Software\\Shared", true) ? 0 : kEach;
    for (int i = 0; i < kEach && failed == 0; ++i)
        if (!reg.WriteInteger(prefix + std::to_string(i), i)) ++failed;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    [[maybe_unused]] const ssize_t n = ::write(timeOut, &seconds, sizeof seconds);
    return failed > 100 ? 100 : failed;
}

}  // namespace

int main() {
    std::string root = (std::filesystem::temp_directory_path() / "tavo-bench-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("TAVO_ROOT", root.c_str(), 1);
    std::vector<pid_t> pids;
    std::vector<int> pipes;
    for (int w = 0; w < kWriters; ++w) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(Write(std::string(1, static_cast<char>('a' + w)), fds[1]));
        ::close(fds[1]);
        pids.push_back(pid);
        pipes.push_back(fds[0]);
    }
    int allFailed = 0;
    for (int w = 0; w < kWriters; ++w) {
        int status = 0;
        ::waitpid(pids[w], &status, 0);
        double seconds = -1;
        [[maybe_unused]] const ssize_t n = ::read(pipes[w], &seconds, sizeof seconds);
        const int failed = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        allFailed += failed;
        std::printf("writer %d: %d values in %.2f s, %d failed\n", w, kEach, seconds, failed);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);  // made by mkdtemp above
    return allFailed == 0 ? 0 : 1;
}
