// Which running processes serve a display.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process_list.h"

namespace tavo::platform {
namespace {

// A shell that waits on its input until the object ends, started with the environment and
// arguments given.
class WaitingShell {
  public:
    WaitingShell(const std::vector<std::string>& environment,
                 const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv{const_cast<char*>("dash"), const_cast<char*>("-c"),
                                    const_cast<char*>("read x")};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve("/bin/dash", argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fds[0]);
        input_ = fds[1];
        // The name is the program's once the exec is done.
        const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::read_symlink(exe, ec).filename() == "dash") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~WaitingShell() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    WaitingShell(const WaitingShell&) = delete;
    WaitingShell& operator=(const WaitingShell&) = delete;

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

TEST(ProcessList, AProcessServesTheDisplayItsEnvironmentOrCommandLineNames) {
    const WaitingShell byEnvironment({"DISPLAY=:4711", "PATH=/usr/bin:/bin"}, {});
    const WaitingShell byArgument({"DISPLAY=:4714"}, {"sh", "-display", ":4713"});
    const struct {
        const char* name;
        const char* display;
        bool runs;
    } cases[] = {
        {"dash", ":4711", true},    {"dash", ":4713", true},
        {"dash", ":4712", false},    // another display
        {"dash", ":4714", false},    // the command line's display counts over the environment's
        {"dash", ":471", false},     // the whole name, not a part of it
        {"x11vnc", ":4711", false},  // another program on the display
        {"dash", "", false},        {"", ":4711", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.display);
        EXPECT_EQ(ProcessRunsForDisplay(c.name, c.display), c.runs);
    }
}

}  // namespace
}  // namespace tavo::platform
