// Whether the display Qt would use can be reached, asked before Qt is, against a real Xvfb; and
// the built programs without one: a German reason and an orderly end, not Qt's abort.
#include "platform/window_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_root.h"
#include "tests/support/xvfb.h"

namespace tavo {
namespace {

using namespace std::chrono_literals;

// A display number that no server here listens on.
std::string UnusedDisplay() {
    for (int n = 4093;; --n)
        if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return ":" + std::to_string(n);
}

TEST(WindowSystem, ProbesTheDisplayQtWouldUse) {
    pid_t xvfb = -1;
    const std::string display = test::StartXvfb("640x480x24", xvfb);
    ASSERT_FALSE(display.empty());
    const struct {
        const char* what;
        std::string display, platform, wayland;
        bool reachable;
    } cases[] = {
        {"a running X server", display, "", "", true},
        {"X named for Qt", display, "xcb", "", true},
        {"no server behind the name", UnusedDisplay(), "", "", false},
        {"no display at all", "", "", "", false},
        {"Qt told to draw elsewhere", "", "offscreen", "", true},
        {"a Wayland session", "", "", "wayland-0", true},
        {"X named for Qt in a Wayland session", UnusedDisplay(), "xcb", "wayland-0", false},
    };
    for (const auto& c : cases) {
        const test::ScopedEnv setDisplay("DISPLAY", c.display);
        const test::ScopedEnv setPlatform("QT_QPA_PLATFORM", c.platform);
        const test::ScopedEnv setWayland("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(platform::WindowSystemReachable(), c.reachable) << c.what;
    }
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
}

// Runs a built program with no display to reach; its exit code (128 + signal when killed) and
// what it wrote to standard error.
std::pair<int, std::string> RunWithoutDisplay(const std::string& program,
                                              const std::string& display) {
    const test::TempRoot root;
    const std::string err = root.At("err.txt");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("WAYLAND_DISPLAY");
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(e, 2);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int status = test::WaitForExit(pid, 30s);
    if (status < 0) ::kill(pid, SIGKILL);
    return {status, test::ReadFile(err)};
}

TEST(WindowSystem, TheProgramsEndInOrderWithoutADisplay) {
    const struct {
        const char* program;
        int status;
        const char* reason;
    } cases[] = {
        {TAVOSETUP_BINARY, 1,
         "tavosetup: Keine grafische Anzeige erreichbar (DISPLAY=\"%s\"). Der Assistent braucht "
         "eine grafische Sitzung; ohne Fenster arbeitet \"tavosetup /silent /answers:<Datei>\".\n"},
        {TAVO_PRODUCT_BINARY, 0,
         "Tavo: Keine grafische Anzeige erreichbar; ohne Fenster arbeitet \"Tavo /silent\".\n"},
    };
    for (const auto& c : cases) {
        for (const std::string& display : {std::string(), UnusedDisplay()}) {
            SCOPED_TRACE(std::string(c.program) + " DISPLAY=" + display);
            const auto [status, err] = RunWithoutDisplay(c.program, display);
            EXPECT_EQ(status, c.status) << err;
            std::string reason = c.reason;
            if (const auto at = reason.find("%s"); at != std::string::npos)
                reason.replace(at, 2, display);
            EXPECT_NE(err.find(reason), std::string::npos) << err;
        }
    }
}

}  // namespace
}  // namespace tavo
