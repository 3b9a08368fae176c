// The built setup started by an ordinary user on the real system, as a double-click starts it:
// it asks for root through pkexec and polkit and comes back as root on the user's display, or
// ends with the message when root is not given. Runs inside polkit-sandbox (beside this file),
// which provides a system bus, polkitd, its rules and the accounts; root's runs write into the
// sandbox's private /var, /root and /tmp. Pictures of what the user sees go to the build folder.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "tests/gui/e2e/x_session.h"
#include "tests/support/child_process.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kRightsMessage[] =
    "Der Zugriff auf die Einstellungsdatenbank des Systems ist nicht erlaubt.";
// Root's run keeps its log in root's own temporary folder.
constexpr char kRootTemp[] = "/tmp/tavosetup-0/";

struct Account {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
    std::string home;
};

std::optional<Account> AccountNamed(const char* name) {
    const passwd* pw = ::getpwnam(name);
    if (!pw) return std::nullopt;
    return Account{pw->pw_uid, pw->pw_gid, pw->pw_name, pw->pw_dir};
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// An X authority file with one cookie for any display of this machine (family "wild", no
// number): what Xvfb lets in and what the user's programs show it.
std::string XauthorityWith(const std::string& cookie) {
    std::string file;
    const auto number = [&](size_t value) {
        file += static_cast<char>((value >> 8) & 0xFF);
        file += static_cast<char>(value & 0xFF);
    };
    const auto field = [&](const std::string& text) {
        number(text.size());
        file += text;
    };
    number(0xFFFF);
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(cookie);
    return file;
}

std::string RandomCookie() {
    std::string cookie(16, '\0');
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    const bool read = fd >= 0 && ::read(fd, cookie.data(), cookie.size()) == 16;
    if (fd >= 0) ::close(fd);
    return read ? cookie : std::string("tavo-test-cookie");
}

void GiveTo(const std::string& path, const Account& user, mode_t mode) {
    ASSERT_EQ(::chown(path.c_str(), user.uid, user.gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string status = test::ReadFile(entry.path() / "status");
        const size_t at = status.find("\nPPid:");
        if (at != std::string::npos && std::stol(status.substr(at + 6)) == parent)
            children.push_back(std::stoi(name));
    }
    return children;
}

std::string StatusLine(pid_t pid, const std::string& key) {
    const std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\n" + key + ":");
    if (at == std::string::npos) return {};
    const size_t start = status.find_first_not_of(" \t", at + key.size() + 2);
    return status.substr(start, status.find('\n', start) - start);
}

// A file of /proc split at its zero bytes (the environment, the command line).
std::vector<std::string> ZeroSeparated(pid_t pid, const char* file) {
    const std::string text = test::ReadFile("/proc/" + std::to_string(pid) + "/" + file);
    std::vector<std::string> items;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\0', at);
        items.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return items;
}

std::map<std::string, std::string> EnvironmentOf(pid_t pid) {
    std::map<std::string, std::string> env;
    for (const std::string& item : ZeroSeparated(pid, "environ"))
        if (const size_t eq = item.find('='); eq != std::string::npos)
            env[item.substr(0, eq)] = item.substr(eq + 1);
    return env;
}

// pkttyagent as the polkit agent for one process, on a terminal the test reads and types into.
struct Agent {
    pid_t pid = -1;
    int terminal = -1;
};

Agent StartAgentFor(pid_t subject) {
    int notify[2];
    if (::pipe(notify) != 0) return {};
    Agent agent;
    agent.pid = ::forkpty(&agent.terminal, nullptr, nullptr, nullptr);
    if (agent.pid == 0) {
        ::close(notify[0]);
        const std::string process = std::to_string(subject);
        const std::string fd = std::to_string(notify[1]);
        ::execl("/usr/bin/pkttyagent", "pkttyagent", "--process", process.c_str(), "--notify-fd",
                fd.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(notify[1]);
    // The agent closes its end once polkit knows it.
    pollfd registered{notify[0], POLLIN, 0};
    char c = 0;
    if (::poll(&registered, 1, 30000) != 1 || ::read(notify[0], &c, 1) != 0) agent.pid = -agent.pid;
    ::close(notify[0]);
    return agent;
}

// What the terminal shows until text appears (or the time is up).
std::string ReadUntil(int terminal, const std::string& text, std::chrono::milliseconds limit) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{terminal, POLLIN, 0};
        if (::poll(&ready, 1, 100) != 1) continue;
        char buffer[512];
        const ssize_t got = ::read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        seen.append(buffer, static_cast<size_t>(got));
    }
    return seen;
}

// The agent reads the password once it has turned the terminal's echo off; it throws away
// what was typed before (a flush), as a terminal does for a password prompt.
bool EchoOff(int terminal) {
    return WaitUntil(
        [&] {
            termios settings{};
            return ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) == 0;
        },
        10s);
}

class Elevation : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("TAVO_POLKIT_SANDBOX"))
            GTEST_SKIP() << "pkexec asks polkit only inside tests/gui/e2e/polkit-sandbox";
        cookie_ = RandomCookie();
        test::WriteFile(serverAuth_, XauthorityWith(cookie_));
        ::chmod(serverAuth_.c_str(), 0600);
        // The test's own look at the display shows the cookie too.
        ::setenv("XAUTHORITY", serverAuth_.c_str(), 1);
        x_ = std::make_unique<test::XSession>("800x600x24", serverAuth_);
        ASSERT_TRUE(x_->Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
        ForgetRootLogs();
    }

    void TearDown() override {
        for (const pid_t pid : started_) {
            for (const pid_t child : ChildrenOf(pid)) ::kill(child, SIGKILL);
            if (test::WaitForExit(pid, 0ms) < 0) {
                ::kill(pid, SIGKILL);
                test::WaitForExit(pid, 5s);
            }
        }
        if (agent_.pid > 0) {
            ::kill(agent_.pid, SIGKILL);
            test::WaitForExit(agent_.pid, 5s);
        }
        if (agent_.terminal >= 0) ::close(agent_.terminal);
    }

    Account User(const char* name) {
        const auto user = AccountNamed(name);
        EXPECT_TRUE(user) << name << " is one of the sandbox's accounts";
        return user.value_or(Account{});
    }

    // The setup as a user has it after a download: the user's own file in a folder of the
    // user's; beside it, in the home, the X cookie of the user's session.
    std::string Prepare(const Account& user) {
        const std::string folder = user.home + "/Downloads/";
        fs::create_directories(folder);
        GiveTo(folder, user, 0700);
        const std::string program = folder + "tavosetup";
        fs::copy_file(TAVOSETUP_BINARY, program, fs::copy_options::overwrite_existing);
        GiveTo(program, user, 0755);
        const std::string cookie = user.home + "/.Xauthority";
        test::WriteFile(cookie, XauthorityWith(cookie_));
        GiveTo(cookie, user, 0600);
        return program;
    }

    // Starts the program as the desktop starts it for the user: the user's ids, a desktop
    // session's environment, no terminal. With gate, the start waits for a byte on it.
    pid_t StartAsUser(const Account& user, const std::string& program,
                      const std::vector<std::string>& args, int gate = -1) {
        const std::string output = "/tmp/" + user.name + "-output.txt";
        const pid_t pid = ::fork();
        if (pid == 0) {
            char c = 0;
            if (gate >= 0 && ::read(gate, &c, 1) != 1) ::_exit(126);
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
                ::_exit(125);
            ::clearenv();
            ::setenv("DISPLAY", x_->Name().c_str(), 1);
            ::setenv("XAUTHORITY", (user.home + "/.Xauthority").c_str(), 1);
            ::setenv("HOME", user.home.c_str(), 1);
            ::setenv("USER", user.name.c_str(), 1);
            ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("TAVO_TEST_MARKER", "aus der Sitzung", 1);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        started_.push_back(pid);
        return pid;
    }

    // Root's run that pkexec made of the user's run, once it is there; -1 when none came.
    static pid_t RootRunOf(pid_t userRun) {
        pid_t found = -1;
        WaitUntil(
            [&] {
                for (const pid_t child : ChildrenOf(userRun))
                    if (StatusLine(child, "Uid").starts_with("0\t0\t0\t0")) found = child;
                return found > 0;
            },
            30s);
        return found;
    }

    static std::string RootLog() { return test::LogOf(kRootTemp); }
    static std::vector<std::string> CookieCopies() {
        std::vector<std::string> copies;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(kRootTemp, ec))
            if (entry.path().filename().string().starts_with("xauthority-"))
                copies.push_back(entry.path());
        return copies;
    }
    static void ForgetRootLogs() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(kRootTemp, ec))
            if (entry.path().extension() == ".log") fs::remove(entry.path(), ec);
    }

    // Waits until the screen has settled and keeps it as a picture of the build folder.
    QImage Picture(const QRect& area, const std::string& name) {
        QImage shot = x_->Grab(area);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(150ms);
            QImage again = x_->Grab(area);
            if (again == shot) break;
            shot = again;
        }
        shot.save(QString::fromStdString(std::string(TAVO_TEST_OUTPUT_DIR) + name));
        return shot;
    }

    // The user's run back from root's: the window on the user's display belongs to a process of
    // root's with the display, pkexec's record of the user and nothing else of the session.
    void ExpectRootRunOnTheUsersDisplay(pid_t userRun, const Account& user,
                                        const std::string& picture) {
        const pid_t root = RootRunOf(userRun);
        ASSERT_GT(root, 0) << test::ReadFile("/tmp/" + user.name + "-output.txt");
        std::optional<QRect> window;
        ASSERT_TRUE(
            WaitUntil([&] { return (window = x_->WindowOfSize(600, 460)).has_value(); }, 60s))
            << RootLog();
        ASSERT_TRUE(WaitUntil(
            [&] { return RootLog().find("ActivePage: sheetWillkommen") != std::string::npos; },
            30s))
            << RootLog();
        Picture(*window, picture);

        // pkexec's environment: the user's record, root's home, nothing of the session.
        const auto env = EnvironmentOf(root);
        EXPECT_EQ(env.count("PKEXEC_UID") ? env.at("PKEXEC_UID") : "", std::to_string(user.uid));
        EXPECT_EQ(env.count("HOME") ? env.at("HOME") : "", "/root");
        EXPECT_EQ(env.count("TAVO_TEST_MARKER"), 0u);
        EXPECT_EQ(env.count("DISPLAY") + env.count("XAUTHORITY"), 0u) << "they come as switches";
        // The window got in with the cookie of root's own copy of the user's file.
        const std::vector<std::string> copies = CookieCopies();
        ASSERT_EQ(copies.size(), 1u);
        struct stat st {};
        ASSERT_EQ(::lstat(copies[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(test::ReadFile(copies[0]), XauthorityWith(cookie_));
        // The desktop user is the one who started it.
        EXPECT_NE(RootLog().find("Rechte: über pkexec gestartet von " + user.name + ", Anzeige " +
                                 x_->Name()),
                  std::string::npos)
            << RootLog();

        // The window's own end (as the signal of a logout) is the user's run's end too.
        ::kill(root, SIGTERM);
        EXPECT_EQ(test::WaitForExit(userRun, 30s), 0);
        EXPECT_TRUE(CookieCopies().empty()) << "root's copy of the cookie goes with the run";
    }

    // The user's own run, not root's, ends with the message: shown, logged, status 1.
    void ExpectTheMessage(pid_t userRun, const std::string& program, const std::string& picture) {
        const std::string folder = program.substr(0, program.rfind('/') + 1);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return test::LogOf(folder).find(std::string(kRightsMessage)) != std::string::npos;
            },
            60s))
            << test::LogOf(folder);
        for (const pid_t child : ChildrenOf(userRun))
            EXPECT_FALSE(StatusLine(child, "Uid").starts_with("0\t")) << "no run of root's";
        std::optional<QRect> notice;
        ASSERT_TRUE(WaitUntil([&] { return (notice = x_->WindowOfSize(0, 0)).has_value(); }, 30s));
        Picture(*notice, picture);
        // Return is the notice's Ok, once the notice has the keyboard.
        int status = -1;
        for (int i = 0; i < 15 && status < 0; ++i) {
            x_->Key("Return");
            status = test::WaitForExit(userRun, 2s);
        }
        EXPECT_EQ(status, 1);
        const std::string log = test::LogOf(folder);
        EXPECT_NE(log.find("Administratorrechte erforderlich. Ende."), std::string::npos) << log;
        EXPECT_NE(log.find("Rechte: ohne root, pkexec"), std::string::npos) << log;
        EXPECT_EQ(log.find("ActivePage:"), std::string::npos) << "no page before root: " << log;
    }

    std::string serverAuth_ = "/tmp/xvfb-auth";
    std::string cookie_;
    std::unique_ptr<test::XSession> x_;
    std::vector<pid_t> started_;
    Agent agent_;
};

TEST_F(Elevation, AUsersStartComesBackAsRootWithItsWindowOnTheUsersDisplay) {
    const Account user = User("tavoja");
    const std::string program = Prepare(user);
    const pid_t run = StartAsUser(user, program, {});
    ExpectRootRunOnTheUsersDisplay(run, user, "elevation_first_page.png");
}

// The removal from the product's menu entry ("<program folder>/tavosetup /uninstall") and an
// update (the setup started over an installation) take the same way: the arguments reach root.
TEST_F(Elevation, TheUninstallerAsksTheSameWayAndKeepsItsArguments) {
    const Account user = User("tavoja");
    const std::string program = Prepare(user);
    const pid_t run = StartAsUser(user, program, {"/uninstall"});
    const pid_t root = RootRunOf(run);
    ASSERT_GT(root, 0) << test::ReadFile("/tmp/tavoja-output.txt");
    const std::vector<std::string> line = ZeroSeparated(root, "cmdline");
    ASSERT_GE(line.size(), 3u);
    EXPECT_EQ(line[0], program);
    EXPECT_EQ(line[1], "/uninstall");
    EXPECT_EQ(line[2], "/display:" + x_->Name());
    ASSERT_TRUE(WaitUntil(
        [&] {
            return RootLog().find("Rechte: über pkexec gestartet von tavoja") != std::string::npos;
        },
        30s))
        << RootLog();
    ASSERT_TRUE(WaitUntil([&] { return x_->WindowOfSize(600, 460).has_value(); }, 60s))
        << RootLog();
    ::kill(root, SIGTERM);
    EXPECT_EQ(test::WaitForExit(run, 30s), 0);
}

TEST_F(Elevation, ARefusedElevationEndsWithTheMessageAndStatusOne) {
    const Account user = User("tavonein");
    const std::string program = Prepare(user);
    const pid_t run = StartAsUser(user, program, {});
    ExpectTheMessage(run, program, "elevation_refused.png");
}

// The password dialog of a desktop's agent, played by pkttyagent on a terminal: the
// administrator's password lets the run come back as root; a cancelled dialog ends it.
TEST_F(Elevation, TheAgentAsksForTheAdministratorsPasswordAndCancelEnds) {
    if (!fs::exists("/usr/bin/pkttyagent")) GTEST_SKIP() << "no pkttyagent";
    const Account user = User("tavofrage");
    const std::string program = Prepare(user);
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "password given");
        int gate[2];
        ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
        const pid_t run = StartAsUser(user, program, {}, gate[0]);
        ::close(gate[0]);
        agent_ = StartAgentFor(run);
        ASSERT_GT(agent_.pid, 0) << "the agent did not register";
        ASSERT_EQ(::write(gate[1], "x", 1), 1);
        ::close(gate[1]);

        const std::string prompt = ReadUntil(agent_.terminal, "Password:", 60s);
        ASSERT_NE(prompt.find("Password:"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find("tavoadmin"), std::string::npos) << prompt;
        EXPECT_NE(prompt.find(program), std::string::npos) << prompt;
        // While the password is asked for, the setup shows nothing of its own.
        EXPECT_FALSE(x_->WindowOfSize(600, 460));
        if (cancel) {
            test::WriteFile(std::string(TAVO_TEST_OUTPUT_DIR) + "elevation_agent.txt", prompt);
            Picture(QRect(0, 0, 800, 600), "elevation_handover.png");
            ASSERT_EQ(::write(agent_.terminal, "\x03", 1), 1);  // Ctrl+C: the dialog's "Abbrechen"
            ExpectTheMessage(run, program, "elevation_cancelled.png");
        } else {
            ASSERT_TRUE(EchoOff(agent_.terminal));
            const std::string typed = std::string(std::getenv("TAVO_SANDBOX_PASSWORD")) + "\n";
            ASSERT_EQ(::write(agent_.terminal, typed.data(), typed.size()),
                      static_cast<ssize_t>(typed.size()));
            ExpectRootRunOnTheUsersDisplay(run, user, "elevation_after_password.png");
        }
        ::kill(agent_.pid, SIGKILL);
        test::WaitForExit(agent_.pid, 5s);
        ::close(agent_.terminal);
        agent_ = Agent{};
        ForgetRootLogs();
        for (const auto& entry : fs::directory_iterator(user.home + "/Downloads"))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
    }
}

}  // namespace
}  // namespace tavo
