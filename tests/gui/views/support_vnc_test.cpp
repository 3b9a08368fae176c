#include "gui/views/support_vnc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/process_messages.h"
#include "platform/registry.h"
#include "services/maker_endpoints.h"
#include "services/remote_support.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/temp_root.h"
#include "tests/support/test_ca.h"
#include "tests/support/xvfb.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using test::ExpectedPrompt;
using test::ReadFile;
using test::ScriptedPrompts;
using test::WriteFile;

constexpr char kRefused[] = "Bitte gültige Zugangskennzahl eintragen.";

// support_page_server.py over a folder of the test, speaking TLS with the given certificate,
// ended when its standard input closes.
class PageServer {
  public:
    PageServer(const std::string& folder, const std::string& cert, const std::string& key) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl("/usr/bin/python3", "python3", TAVO_SUPPORT_PAGE_SERVER, folder.c_str(),
                    cert.c_str(), key.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        FILE* output = ::fdopen(out[0], "r");
        if (output && std::fscanf(output, "%d", &port_) != 1) port_ = 0;
        if (output) std::fclose(output);
    }
    ~PageServer() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
};

// A relay listening on a free loopback port, as the technician's viewer would.
class Relay {
  public:
    ~Relay() {
        if (client_ >= 0) ::close(client_);
    }
    int port() const { return listener_.port(); }
    // Whether a connection waits to be taken, within the time given.
    bool Pending(std::chrono::milliseconds limit) const {
        pollfd p{listener_.fd(), POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) == 1;
    }
    // What the first connection sends first, within the time given.
    std::string Greeting(std::chrono::milliseconds limit) {
        pollfd p{listener_.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return {};
        client_ = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client_ < 0) return {};
        std::string text;
        char buffer[64];
        pollfd c{client_, POLLIN, 0};
        while (text.size() < 12 && ::poll(&c, 1, static_cast<int>(limit.count())) == 1) {
            const ssize_t n = ::read(client_, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        // The viewer hangs up again, so the server is back to waiting for commands.
        ::close(client_);
        client_ = -1;
        return text;
    }

  private:
    test::LoopbackListener listener_;
    int client_ = -1;
};

// Every live x11vnc on the machine.
std::vector<pid_t> RunningServers() {
    std::vector<pid_t> servers;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ReadFile(entry.path().string() + "/stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
            continue;
        if (stat.substr(open + 1, close - open - 1) == "x11vnc" && stat[close + 2] != 'Z')
            servers.push_back(static_cast<pid_t>(std::stol(pid)));
    }
    return servers;
}

// The live x11vnc processes serving a display: the server keeps the display it was started
// on in its environment.
std::vector<pid_t> ServersOfDisplay(const std::string& display) {
    std::vector<pid_t> servers;
    const std::string wanted = std::string("DISPLAY=") + display + '\0';
    for (const pid_t pid : RunningServers())
        if (('\0' + ReadFile("/proc/" + std::to_string(pid) + "/environ")).find('\0' + wanted) !=
            std::string::npos)
            servers.push_back(pid);
    return servers;
}

// The TCP ports, IPv4 and IPv6, on which a process listens.
std::vector<int> ListeningPorts(pid_t pid) {
    std::set<std::string> sockets;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind("socket:[", 0) == 0)
            sockets.insert(target.substr(8, target.size() - 9));
    }
    std::vector<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(ReadFile(table));
        std::string line;
        std::getline(lines, line);  // the heading
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A" && sockets.count(inode))
                ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

class SupportVncTest : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        oldPath_ = std::getenv("PATH");
        fs::create_directories(root_.At("bin"));
        fs::create_directories(root_.At("www/php"));
        fs::create_directories(root_.At("www/download"));
        fs::create_directories(root_.At("tmp"));
        ::chmod(root_.At("tmp").c_str(), 0700);
        // The maker's endpoints are the test's HTTPS server, its certificate signed by the
        // test's own authority.
        fs::create_directories(certificates_.folder);
        ASSERT_TRUE(certificates_.Make());
        // PATH holds the test's folder alone (no installed server), with the tools scripts use.
        for (const char* tool : {"/bin/sh", "/bin/rm", "/usr/bin/touch"})
            fs::create_symlink(tool, root_.At("bin/") + fs::path(tool).filename().string());
        ::setenv("PATH", root_.At("bin").c_str(), 1);
        AppInfo.MakerName = "WEXA";
        AppInfo.TempDir = root_.At("tmp/");
        AppInfo.MakerWebAddress = "www.zelvo.de";
        server_ = std::make_unique<PageServer>(root_.At("www"), certificates_.Cert("valid"),
                                               certificates_.Key("valid"));
        ASSERT_GT(server_->port(), 0);
        PointMakerAt(server_->port());
        // Every address the window opens is written down.
        Script("bin/xdg-open", "printf '%s\\n' \"$@\" >> '" + root_.At("opened") + "'");
    }
    void TearDown() override {
        if (TFrame_Support_VNC* window = RemoteSupportWindow()) delete window;
        ::unsetenv(kMakerEndpointVariable);
        ::setenv("PATH", oldPath_.c_str(), 1);
        test::ResetFoundationState();
    }

    void PointMakerAt(int port) {
        const std::string setting =
            "https://127.0.0.1:" + std::to_string(port) + " " + certificates_.Authority();
        ::setenv(kMakerEndpointVariable, setting.c_str(), 1);
    }
    void Script(const std::string& relative, const std::string& body) {
        WriteFile(root_.At(relative), "#!/bin/sh\n" + body + "\n");
        ::chmod(root_.At(relative).c_str(), 0755);
    }
    // A server stand-in that writes down every command line it gets.
    void FakeServer() { Script("bin/x11vnc", "echo \"$*\" >> '" + root_.At("calls") + "'"); }
    void Reply(const std::string& text) { WriteFile(root_.At("www/php/fernwartung.php"), text); }
    TFrame_Support_VNC& Window() {
        ShowRemoteSupport();
        QApplication::processEvents();
        return *RemoteSupportWindow();
    }
    void Connect(TFrame_Support_VNC& window, const std::string& code) {
        window.Components().zugangstxt->SetText(code);
        window.connectbtnClick();
    }
    std::string Calls() { return ReadFile(root_.At("calls")); }

    test::TempRoot root_;
    test::TestCertificates certificates_{root_.At("ca")};
    std::unique_ptr<PageServer> server_;
    std::string oldPath_;
};

TEST_F(SupportVncTest, OneWindowNotModalBroughtBackToTheFront) {
    FakeServer();
    ShowRemoteSupport();
    QApplication::processEvents();
    TFrame_Support_VNC* window = RemoteSupportWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->size(), QSize(727, 420));
    EXPECT_EQ(window->windowTitle().toStdString(), "WEXA - Fernwartung");
    EXPECT_EQ(window->Components().Labelort->text().toStdString(), root_.At("bin/"));
    EXPECT_EQ(window->VNCExePath, root_.At("bin/x11vnc"));
    EXPECT_EQ(window->LastAccessCode, -1);
    EXPECT_FALSE(window->Components().uninstallbtn->isVisibleTo(window));
    EXPECT_EQ(window->Components().stopbtn->text().toStdString(), "trennen && beenden");
    window->grab().save(
        QString::fromStdString(std::string(TAVO_TEST_OUTPUT_DIR) + "support_vnc.png"));

    window->hide();
    ShowRemoteSupport();
    EXPECT_EQ(RemoteSupportWindow(), window);
    EXPECT_TRUE(window->isVisible());

    window->exitbtnClick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RemoteSupportWindow(), nullptr);
    ShowRemoteSupport();
    EXPECT_NE(RemoteSupportWindow(), nullptr);
}

TEST_F(SupportVncTest, AccessCodesBelowTwoAreRefused) {
    FakeServer();
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    for (const std::string code : {"", "0", "1"}) {
        ScriptedPrompts prompts;
        prompts.Expect(kRefused, 0);
        Connect(window, code);
    }
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(window.LastAccessCode, -1);

    Connect(window, "2");
    EXPECT_EQ(window.LastAccessCode, 2);
    // The server is started in the background unless one runs already, then asked to connect.
    const std::string calls = Calls();
    if (!VncServerRunsHere("x11vnc")) {
        EXPECT_EQ(calls, VncStartParameters() + "\n" + VncConnectParameters("127.0.0.1", 2) + "\n");
    }
    EXPECT_NE(calls.find("-R connect:127.0.0.1:2\n"), std::string::npos);
    // The page was asked over https.
    EXPECT_EQ(ReadFile(root_.At("www/.requests")), "/php/fernwartung.php\n");
}

TEST_F(SupportVncTest, RelayHostFromThePageOrBuiltIn) {
    FakeServer();
    const struct {
        std::string reply, host;
    } cases[] = {
        {"zielip=127.0.0.1\r\n", "127.0.0.1"},
        {"ZIELIP=127.0.0.1\r\n", kVncBuiltInRelayHost},
        {"", kVncBuiltInRelayHost},
        // A host outside the maker's domain gets no screen.
        {"zielip=relay.example\r\n", kVncBuiltInRelayHost},
    };
    TFrame_Support_VNC& window = Window();
    for (const auto& c : cases) {
        Reply(c.reply);
        fs::remove(root_.At("calls"));
        Connect(window, "5500");
        EXPECT_NE(Calls().find("-R connect:" + c.host + ":5500\n"), std::string::npos) << c.reply;
    }
    // No page at all: the built-in host as well.
    fs::remove(root_.At("www/php/fernwartung.php"));
    fs::remove(root_.At("calls"));
    Connect(window, "5501");
    EXPECT_NE(Calls().find(std::string("-R connect:") + kVncBuiltInRelayHost + ":5501\n"),
              std::string::npos);
    // Nor does a page from a server the authority does not vouch for name the host.
    Reply("zielip=127.0.0.1\r\n");
    fs::remove(root_.At("calls"));
    const PageServer forged(root_.At("www"), certificates_.Cert("selfsigned"),
                            certificates_.Key("selfsigned"));
    PointMakerAt(forged.port());
    Connect(window, "5502");
    EXPECT_NE(Calls().find(std::string("-R connect:") + kVncBuiltInRelayHost + ":5502\n"),
              std::string::npos);
}

TEST_F(SupportVncTest, StopUninstallAndVendorPage) {
    FakeServer();
    Script("bin/x11vnc-uninstall", "touch '" + root_.At("uninstalled") + "'");
    TFrame_Support_VNC& window = Window();
    EXPECT_TRUE(window.Components().uninstallbtn->isVisibleTo(&window));
    window.stopbtnClick();
    window.uninstallbtnClick();
    window.wwwbtnClick();
    for (int i = 0; i < 500 && (!fs::exists(root_.At("uninstalled")) ||
                                Calls().find("-R stop") == std::string::npos);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Calls(), "-R stop\n");
    EXPECT_TRUE(fs::exists(root_.At("uninstalled")));
    EXPECT_EQ(ReadFile(root_.At("opened")), std::string(kVncVendorWebAddress) + "\n");
}

// A stop asked for while the server still takes the connect follows the connect, and a second
// connect meanwhile is not sent at all.
TEST_F(SupportVncTest, AStopDuringTheConnectFollowsIt) {
    // The connect request returns only once the server has answered it.
    Script("bin/x11vnc", "echo \"$*\" >> '" + root_.At("calls") +
                             "'\ncase \"$*\" in *-sync*) /bin/sleep 0.5;; esac");
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    // The clicks come while the window waits for the server, as the program lets them.
    const auto previous = SetProcessMessagesHook([] { QApplication::processEvents(); });
    bool clicked = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &window, [this, &window, &clicked] {
        if (clicked || Calls().find("-R connect") == std::string::npos) return;
        window.Components().stopbtn->click();
        window.Components().connectbtn->click();
        clicked = true;
    });
    poll.start();
    Connect(window, "5500");
    poll.stop();
    SetProcessMessagesHook(previous);
    ASSERT_TRUE(clicked);
    for (int i = 0; i < 500 && Calls().find("-R stop") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string calls = Calls();
    const size_t connect = calls.find("-R connect:127.0.0.1:5500\n");
    const size_t stop = calls.find("-R stop\n");
    ASSERT_NE(connect, std::string::npos) << calls;
    ASSERT_NE(stop, std::string::npos) << calls;
    EXPECT_GT(stop, connect) << calls;
    EXPECT_EQ(calls.find("-R connect", connect + 1), std::string::npos) << calls;
}

TEST_F(SupportVncTest, ReconnectTimerCountsAndConnectsAfterTenMinutes) {
    FakeServer();
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    window.Components().zugangstxt->SetText("5500");
    window.Components().autorepeatchk->setChecked(true);
    window.autorepeatchkClick();
    EXPECT_TRUE(window.TimerReconnect().isActive());
    EXPECT_EQ(window.TimerReconnect().interval(), 1001);
    EXPECT_EQ(window.Components().LabelTimer->text().toStdString(), "00:01");
    for (int i = 0; i < 598; ++i) window.TimerReconnectTimer();
    EXPECT_EQ(window.Components().LabelTimer->text().toStdString(), "09:59");
    EXPECT_EQ(Calls(), "");
    window.TimerReconnectTimer();
    EXPECT_EQ(window.ReconnectCounter(), 0);
    EXPECT_NE(Calls().find("-R connect:127.0.0.1:5500\n"), std::string::npos);

    window.Components().autorepeatchk->setChecked(false);
    window.autorepeatchkClick();
    EXPECT_FALSE(window.TimerReconnect().isActive());
}

TEST_F(SupportVncTest, ShowingErrorsRunsTheScriptInATerminal) {
    // The server in a folder with a blank, registered like an installed one.
    const std::string folder = root_.At("opt/Real VNC/");
    fs::create_directories(folder);
    WriteFile(folder + "x11vnc", "#!/bin/sh\necho \"$*\" >> '" + root_.At("calls") + "'\n");
    ::chmod((folder + "x11vnc").c_str(), 0755);
    {
        platform::Registry machine(platform::RegHive::LocalMachine);
        ASSERT_TRUE(machine.OpenKey(
            "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\RealVNC_is1", true));
        ASSERT_TRUE(machine.WriteString("InstallLocation", folder));
    }
    // A terminal that runs the command after "-e" with its own input closed.
    Script("bin/x-terminal-emulator", "shift; exec \"$@\" < /dev/null");
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    window.Components().slowchk->setChecked(true);
    Connect(window, "5500");
    for (int i = 0; i < 500 && Calls().find("connect") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(Calls().find("-R connect:127.0.0.1:5500\n"), std::string::npos);
    for (int i = 0; i < 500 && fs::exists(root_.At("tmp/x11vnc-connect.sh")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(root_.At("tmp/x11vnc-connect.sh")));

    // A temporary folder that cannot be written to: a message, and no connect.
    fs::remove(root_.At("calls"));
    AppInfo.TempDir = root_.At("missing/");
    ScriptedPrompts prompts;
    prompts.Expect("Fehler können nicht angezeigt werden.\r\n(Keine Schreibrechte auf: " +
                       root_.At("missing/") + ")",
                   0);
    Connect(window, "5500");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Calls().find("connect"), std::string::npos);
}

class DownloadOfferTest : public SupportVncTest {
  protected:
    void TearDown() override {
        SetCarriedInstallerDigestsForTest(carried_);
        SupportVncTest::TearDown();
    }
    // An installer that marks that it ran.
    void Publish() {
        WriteFile(root_.At("www/download/x11vnc-setup.sh"),
                  "#!/bin/sh\ntouch '" + root_.At("installed") + "'\n");
    }
    std::string RealDigest() { return FileSha256(root_.At("www/download/x11vnc-setup.sh")); }
    void ExpectOffer(ScriptedPrompts& prompts, int answer) {
        ExpectedPrompt offer(
            "Die benötigte Software wurde noch nicht instaliert. Aus dem "
            "Internet holen?",
            answer);
        offer.title = "Download";
        offer.picture = bi_www;
        prompts.Expect(offer);
    }
    static constexpr char kNotTheInstaller[] =
        "Die geladene Datei ist nicht die Installation des Herstellers und wird nicht "
        "gestartet. Bitte erneut probieren.";

    const std::vector<std::string> carried_ = CarriedInstallerDigests();
};

TEST_F(DownloadOfferTest, InstallerWithoutTheCarriedDigestIsNeitherStartedNorKept) {
    Publish();
    TFrame_Support_VNC& window = Window();
    {
        ScriptedPrompts prompts;
        ExpectOffer(prompts, 0);
        prompts.Expect(kNotTheInstaller, 0);
        Connect(window, "5500");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(root_.At("installed")));
    EXPECT_FALSE(fs::exists(root_.At("tmp/x11vnc-setup.sh")));
    EXPECT_FALSE(fs::exists(root_.At("opened")));

    // A digest the server publishes beside it counts for nothing.
    WriteFile(root_.At("www/download/x11vnc-setup.sh.sha256"),
              RealDigest() + "  x11vnc-setup.sh\n");
    ScriptedPrompts prompts;
    ExpectOffer(prompts, 0);
    prompts.Expect(kNotTheInstaller, 0);
    Connect(window, "5500");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(root_.At("installed")));
    EXPECT_FALSE(fs::exists(root_.At("tmp/x11vnc-setup.sh")));
}

TEST_F(DownloadOfferTest, VerifiedInstallerIsStartedAndConnectStops) {
    Publish();
    SetCarriedInstallerDigestsForTest({RealDigest()});
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    {
        ScriptedPrompts prompts;
        ExpectOffer(prompts, 0);
        prompts.Expect(
            "Die Installation wird nun gestartet. Hinweis: Drücken Sie immer \"Next\" und "
            "verändern die Vorgaben nicht.",
            0);
        Connect(window, "5500");
    }
    for (int i = 0; i < 500 && !fs::exists(root_.At("installed")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(root_.At("installed")));
    EXPECT_EQ(window.LastAccessCode, -1);
    EXPECT_EQ(ReadFile(root_.At("www/.requests")), "/download/x11vnc-setup.sh\n");

    // Declined: nothing is fetched.
    fs::remove(root_.At("installed"));
    ScriptedPrompts prompts;
    ExpectOffer(prompts, 1);
    Connect(window, "5500");
    EXPECT_FALSE(fs::exists(root_.At("installed")));
}

TEST_F(DownloadOfferTest, FailedDownloadOffersTheHomepage) {
    // A maker's server that cannot be reached: a loopback port bound but never listened on.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    PointMakerAt(ntohs(address.sin_port));
    const std::string url = MakerUrl("/download/x11vnc-setup.sh");
    TFrame_Support_VNC& window = Window();
    ScriptedPrompts prompts;
    ExpectOffer(prompts, 0);
    prompts.Expect(
        "Die Datei konnte nicht geladen werden. Bitte prüfen Sie, ob eine "
        "Internetverbindung besteht. Oder laden Sie die Software VNC von unserer "
        "Homepage.\r\n\r\nDer Server " +
            url + " ist nicht erreichbar.",
        1);
    Connect(window, "5500");
    EXPECT_EQ(ReadFile(root_.At("opened")), url + "\n");
    EXPECT_FALSE(fs::exists(root_.At("tmp/x11vnc-setup.sh")));
    ::close(fd);
}

// A display of the test's own (Xvfb picks a free number) with DISPLAY pointing at it, and
// PATH reaching the real x11vnc; both undone at the end, the display ended.
class XDisplay {
  public:
    explicit XDisplay(const std::string& testBin) {
        if (::access("/usr/bin/x11vnc", X_OK) != 0 || ::access("/usr/bin/Xvfb", X_OK) != 0) return;
        name_ = test::StartXvfb("640x480x24", xvfb_);
        if (name_.empty()) return;
        oldDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("DISPLAY", name_.c_str(), 1);
        ::setenv("PATH", (testBin + ":/usr/bin:/bin").c_str(), 1);
    }
    ~XDisplay() {
        // Whatever is left ends with its display.
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            ::waitpid(xvfb_, nullptr, 0);
        }
        if (name_.empty()) return;
        if (oldDisplay_.empty())
            ::unsetenv("DISPLAY");
        else
            ::setenv("DISPLAY", oldDisplay_.c_str(), 1);
        ::setenv("PATH", oldPath_.c_str(), 1);
    }
    const std::string& name() const { return name_; }
    // Waits (letting window messages run) until no x11vnc serves the display.
    bool ServersEnd() const {
        for (int i = 0; i < 200 && !ServersOfDisplay(name_).empty(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return ServersOfDisplay(name_).empty();
    }

  private:
    pid_t xvfb_ = -1;
    std::string name_;
    std::string oldDisplay_;
    std::string oldPath_;
};

// Whether a connection reaches the relay within the time given, while window messages run
// (so the window's timers and fetches go on as in the program).
bool ConnectionArrives(const Relay& relay, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        if (relay.Pending(std::chrono::milliseconds(10))) return true;
    }
    return false;
}

// Starts a server on a display of its own, as another user's session has one.
void StartServerOn(const std::string& display) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/bin/x11vnc", "x11vnc", "-display", display.c_str(), "-bg", "-forever",
                "-nopw", "-quiet", "-rfbport", "0", "-rfbportv6", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::waitpid(pid, nullptr, 0);  // "-bg": back once the server watches its screen
}

// The real server on a display of the test connects out to a relay on loopback; a server
// of another display does not stand in for it.
TEST_F(SupportVncTest, ServerConnectsOutToTheRelay) {
    const XDisplay other(root_.At("bin"));
    if (other.name().empty()) GTEST_SKIP() << "x11vnc or Xvfb missing (scripts/install-deps)";
    StartServerOn(other.name());
    ASSERT_EQ(ServersOfDisplay(other.name()).size(), 1u);
    const XDisplay display(root_.At("bin"));
    Relay relay;
    ASSERT_GT(relay.port(), 1);
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    EXPECT_EQ(window.VNCExePath, "/usr/bin/x11vnc");
    Connect(window, std::to_string(relay.port()));
    EXPECT_EQ(relay.Greeting(std::chrono::seconds(30)).substr(0, 4), "RFB ");
    const std::vector<pid_t> servers = ServersOfDisplay(display.name());
    EXPECT_EQ(servers.size(), 1u);
    // Without a password it takes no connection from outside, over no protocol.
    for (const pid_t server : servers) EXPECT_EQ(ListeningPorts(server), std::vector<int>{});

    // "trennen && beenden" ends the server the window started.
    window.Components().stopbtn->click();
    EXPECT_TRUE(display.ServersEnd());
}

// After "trennen && beenden" nothing connects again, however long the window stays open.
TEST_F(SupportVncTest, StopEndsTheReconnectsForGood) {
    const XDisplay display(root_.At("bin"));
    if (display.name().empty()) GTEST_SKIP() << "x11vnc or Xvfb missing (scripts/install-deps)";
    const auto previous = SetProcessMessagesHook([] { QApplication::processEvents(); });
    Relay relay;
    Reply("zielip=127.0.0.1\r\n");
    TFrame_Support_VNC& window = Window();
    Connect(window, std::to_string(relay.port()));
    // The connect may still run in the window's messages: they run while the test waits.
    ASSERT_TRUE(ConnectionArrives(relay, std::chrono::seconds(30)));
    ASSERT_EQ(relay.Greeting(std::chrono::seconds(30)).substr(0, 4), "RFB ");

    // Ten minutes become 600 ticks of a millisecond; the countdown runs.
    window.TimerReconnect().setInterval(1);
    window.Components().autorepeatchk->click();
    ASSERT_TRUE(window.TimerReconnect().isActive());
    for (int i = 0; i < 400 && window.ReconnectCounter() < 5; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(window.ReconnectCounter(), 5);

    window.Components().stopbtn->click();
    EXPECT_FALSE(window.TimerReconnect().isActive());
    EXPECT_FALSE(window.Components().autorepeatchk->isChecked());
    EXPECT_EQ(window.Components().LabelTimer->text().toStdString(), "");
    EXPECT_TRUE(display.ServersEnd());
    // Several reconnect periods later: no second connection, and the countdown stands still.
    EXPECT_FALSE(ConnectionArrives(relay, std::chrono::seconds(4)));
    EXPECT_EQ(window.Components().LabelTimer->text().toStdString(), "");
    EXPECT_EQ(window.ReconnectCounter(), 0);
    EXPECT_TRUE(ServersOfDisplay(display.name()).empty());
    SetProcessMessagesHook(previous);
}

// A window closed while the support page is still being fetched connects nowhere afterwards,
// and the server it started for the connect ends with it.
TEST_F(SupportVncTest, ClosingDuringASlowPageFetchConnectsNowhere) {
    const XDisplay display(root_.At("bin"));
    if (display.name().empty()) GTEST_SKIP() << "x11vnc or Xvfb missing (scripts/install-deps)";
    const auto previous = SetProcessMessagesHook([] { QApplication::processEvents(); });
    Relay relay;
    Reply("zielip=127.0.0.1\r\n");
    WriteFile(root_.At("www/.delay"), "1.5");
    TFrame_Support_VNC& window = Window();
    bool closed = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [this, &window, &closed] {
        if (closed || !fs::exists(root_.At("www/.requests"))) return;
        window.close();  // the page has been asked for and not answered yet
        closed = true;
    });
    poll.start();
    Connect(window, std::to_string(relay.port()));
    poll.stop();
    ASSERT_TRUE(closed);
    EXPECT_FALSE(ConnectionArrives(relay, std::chrono::seconds(3)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(RemoteSupportWindow(), nullptr);
    EXPECT_TRUE(display.ServersEnd());
    SetProcessMessagesHook(previous);
}

}  // namespace
}  // namespace tavo
