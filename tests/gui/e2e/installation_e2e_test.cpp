// A whole installation from the built setup under a private root, through the wizard frame
// offscreen: the database server on a free loopback port as service, the program, its
// second part started with "/setup"; then the installed copy, started with "/uninstall" on a
// virtual display, removes everything again with all data.
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QRadioButton>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/process_messages.h"
#include "gui/app/mainform.h"
#include "gui/ui/dir_dialog.h"
#include "gui/uninstall/frame_uninst.h"
#include "gui/wizard/frame_inst.h"
#include "install/program/login_data.h"
#include "payload/payload_frames.h"
#include "platform/registry.h"
#include "platform/service_manager.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_port.h"
#include "tests/support/process_alive.h"
#include "tests/support/service_cleanup.h"
#include "tests/support/setup_state_fixture.h"
#include "tests/support/temp_root.h"

// Last: Xlib's macros would spoil the Qt headers.
#include "tests/gui/e2e/x_session.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPassword[] = "geheim2026x";
constexpr char kProductKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tavo";
constexpr char kServerKey[] = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\MySQL5";

std::string StepText() {
    std::string text;
    for (const auto& line : ActiveStepList().Lines())
        text += "  [" + std::to_string(line.state) + "] " + line.caption + "\n";
    return text;
}

std::vector<std::string> LastCaptions(size_t count) {
    const auto& lines = ActiveStepList().Lines();
    std::vector<std::string> out;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        out.push_back(lines[i].caption);
    return out;
}

// Every file and folder below root, relative; the logs and the registry store are compared
// by their content elsewhere.
std::vector<std::string> Listing(const std::string& root) {
    std::vector<std::string> all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != end(it);
         it.increment(ec)) {
        const std::string path = it->path().string().substr(root.size());
        if (it->path().extension() == ".log" || path.rfind("/var/lib/tavo/registry", 0) == 0)
            continue;
        all.push_back(path);
    }
    std::sort(all.begin(), all.end());
    return all;
}

std::string AllLogs(const std::string& root) {
    std::string all;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != end(it);
         it.increment(ec))
        if (it->path().extension() == ".log" &&
            it->path().filename().string().rfind("tavosetup", 0) == 0)
            all += test::ReadFile(it->path().string());
    return all;
}

bool KeyExists(const char* key) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    return reg.OpenKeyReadOnly(key);
}

std::string KeyValue(const char* key, const std::string& name) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly(key)) return "(no key)";
    return reg.ReadString(name).value_or("(none)");
}

// The processes that run program; it lies in the test's private root, so only this test
// started them (the setup starts the product detached).
std::vector<pid_t> ProcessesRunning(const std::string& program) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(entry.path() / "exe", ec) == program && !ec)
            found.push_back(std::stoi(name));
    }
    return found;
}

// Ends a process this test started, detached or not.
void EndProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (test::ProcessLives(pid) && std::chrono::steady_clock::now() < deadline) {
        test::WaitForExit(pid, 0s);  // reaps it when it is ours
        std::this_thread::sleep_for(50ms);
    }
}

bool HasDatabase(int port, const std::string& name) {
    const auto& api = ClientLibraryEntries();
    MYSQL* mysql = api.mysql_init(nullptr);
    const my_bool tls = 1;  // the server takes nothing else over the network
    api.mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &tls);
    bool found = false;
    if (api.mysql_real_connect(mysql, "127.0.0.1", "root", kPassword, nullptr,
                               static_cast<unsigned>(port), nullptr, 0) &&
        api.mysql_query(mysql, ("SHOW DATABASES LIKE '" + name + "'").c_str()) == 0) {
        if (MYSQL_RES* result = api.mysql_store_result(mysql)) {
            found = api.mysql_num_rows(result) == 1;
            api.mysql_free_result(result);
        }
    }
    api.mysql_close(mysql);
    return found;
}

// The check box that the display shows near row y in the column x (its fonts may place it
// a little apart from the offscreen layout): a light square framed by darker lines. The
// middle of the square, or nothing.
std::optional<int> BoxRowNear(const QImage& shot, int x, int y) {
    const int from = std::max(0, y - 30), to = std::min(shot.height() - 1, y + 30);
    int best = -1;
    for (int top = from; top < to; ++top) {
        if (qGray(shot.pixel(x, top)) > 200) continue;
        int light = 0;
        while (top + 1 + light < to && qGray(shot.pixel(x, top + 1 + light)) > 235) ++light;
        const int bottom = top + 1 + light;
        if (light >= 7 && light <= 16 && qGray(shot.pixel(x, bottom)) <= 200) {
            const int middle = top + 1 + light / 2;
            if (best < 0 || std::abs(middle - y) < std::abs(best - y)) best = middle;
        }
    }
    if (best < 0) return std::nullopt;
    return best;
}

// Answers like a user: the server may still be starting, so the connection is tried again
// for a while. Any other question fails the test.
class User {
  public:
    User() {
        old_ = SetPromptHandler([this](const DialogRequest& r) { return Answer(r); });
    }
    ~User() { SetPromptHandler(old_); }

  private:
    int Answer(const DialogRequest& request) {
        if (request.text == "Datenbankverbindung erneut prüfen?" && ++retries_ < 60) {
            std::this_thread::sleep_for(1s);
            return 0;
        }
        ADD_FAILURE() << "unexpected question: " << request.text;
        return -1;
    }
    PromptHandler old_;
    int retries_ = 0;
};

class Installation : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupIdentity();
        Separators = CapturedSeparators{",", ".", "."};
        AppInfo.ProgramName = "tavosetup";
        AppInfo.ProgramTitle = "Zelvo Verbindomat - Setup";
        AppInfo.MakerWebAddress = "www.zelvo.de";
        AppInfo.ProgramFilesDir = root_.At("opt/");
        AppInfo.PersonalDir = root_.At("home/");
        AppInfo.TempDir = root_.At("tmp/tavosetup-" + std::to_string(::geteuid()) + "/");
        AppInfo.LogDir = root_.At("log/");
        AppInfo.LogToFile = true;
        AppInfo.LogFilePath = root_.At("log/tavosetup_test.log");
        for (const std::string& folder : {AppInfo.TempDir, AppInfo.LogDir, root_.At("bin")})
            fs::create_directories(folder);
        fs::permissions(AppInfo.TempDir, fs::perms::owner_all, fs::perm_options::replace);
        // The service account must reach its folder through the private root.
        fs::permissions(root_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        test::WriteFile(root_.At("bin/xdg-open"), "#!/bin/sh\nexit 0\n");
        ::chmod(root_.At("bin/xdg-open").c_str(), 0755);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (root_.At("bin") + ":" + oldPath_).c_str(), 1);
        port_ = test::FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        ASSERT_NE(port_, 3306);
        ::setenv("TAVO_SERVER_PORT", std::to_string(port_).c_str(), 1);
        // The service waits end when the state is reached: their whole bounds cost nothing
        // and keep a loaded machine from failing the run (the uninstaller inherits it).
        ::setenv("TAVO_SERVICE_TIME_SCALE", "1", 1);
        SetPayloadSourceFile(TAVO_SETUP_FILE);
        test::UseSetupStateOfThisBuild();
        form_ = std::make_unique<TMainform>();
        form_->FormCreate();
        form_->show();
        for (int i = 0; i < 10 && !form_->FrameInst(); ++i) QApplication::processEvents();
        ASSERT_NE(form_->FrameInst(), nullptr);
        frame_ = form_->FrameInst();
        ASSERT_EQ(Page(), "sheetWillkommen");
    }
    void TearDown() override {
        if (!programDir_.empty())
            for (pid_t pid : ProcessesRunning(programDir_ + ProductProgramName())) EndProcess(pid);
        form_.reset();
        FreeDirDialog();
        SetPayloadSourceFile("");
        UnloadClientLibrary();
        ::unsetenv("TAVO_SERVER_PORT");
        ::unsetenv("TAVO_SERVICE_TIME_SCALE");
        ::setenv("PATH", oldPath_.c_str(), 1);
        Separators = CapturedSeparators{};
        Terminating = false;
    }

    const FrameInstComponents& C() const { return frame_->Components(); }
    std::string Page() const { return frame_->ActivePage()->objectName().toStdString(); }
    std::string Weiter() const { return C().weiterbtn->text().remove('&').toStdString(); }

    // Through the pages up to the software page, choosing a server of our own.
    void ToSoftwarePage() {
        C().weiterbtn->click();
        C().Lizenzbox->Item(1)->click();
        C().weiterbtn->click();
        ASSERT_EQ(Page(), "sheetMySQL");
        C().passwort->SetText(kPassword);
        C().weiterbtn->click();
        ASSERT_EQ(Page(), "sheetLizenzSQL");
        C().weiterbtn->click();
        ASSERT_EQ(Page(), "sheetSoftware");
        serverDir_ = C().pfadsql->Text();
        programDir_ = C().pfadProgramm->Text();
        // The machine-wide desktop has no place on this platform: no desktop link.
        C().viewOptionen->topLevelItem(kOptionDesktop)->setCheckState(0, Qt::Unchecked);
    }

    // "Setup": the whole run, with a picture of the page while the server is unpacked.
    void RunSetup() {
        bool shotTaken = false;
        const auto oldHook = SetProcessMessagesHook([&] {
            QApplication::processEvents();
            if (!shotTaken && C().Laufbalken->isVisible() && C().Laufbalken->value() > 300) {
                shotTaken = true;
                form_->grab().save(QString(TAVO_TEST_OUTPUT_DIR) + "install_e2e_unpacking.png");
            }
        });
        {
            User user;
            C().weiterbtn->click();
        }
        SetProcessMessagesHook(oldHook);
        EXPECT_TRUE(shotTaken) << "the progress bar moved while the files were unpacked";
        QApplication::processEvents();
        form_->grab().save(QString(TAVO_TEST_OUTPUT_DIR) + "install_e2e_after.png");
    }

    test::TempRoot root_;
    test::ServiceCleanup cleanup_;  // goes before the root
    std::string oldPath_;
    int port_ = 0;
    std::unique_ptr<TMainform> form_;
    TFrame_Inst* frame_ = nullptr;  // owned by the form
    std::string serverDir_, programDir_;
};

TEST_F(Installation, OnlyTheServerIsInstalledAndTheSetupEnds) {
    ToSoftwarePage();
    C().SoftwareChk->click();
    RunSetup();
    EXPECT_EQ(ActiveStepList().CountInState(kStepError), 0) << StepText();
    EXPECT_EQ(
        LastCaptions(3),
        (std::vector<std::string>{"---", "Installation erfolgreich durchgeführt", "Setup beendet"}))
        << StepText();
    EXPECT_EQ(Weiter(), "Ende");
    EXPECT_EQ(C().weiterbtn->Bild(), bi_close);
    EXPECT_EQ(C().Laufbalken->value(), C().Laufbalken->maximum());
    EXPECT_TRUE(fs::is_regular_file(serverDir_ + "install.log"));
    EXPECT_FALSE(fs::exists(programDir_ + ProductProgramName()));
    EXPECT_FALSE(KeyExists(kProductKey));
    EXPECT_EQ(KeyValue(kServerKey, "Pfad"), serverDir_);
    EXPECT_TRUE(HasDatabase(port_, "mysql"));
    C().weiterbtn->click();  // "Ende"
    EXPECT_TRUE(Terminating);
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(Installation, EverythingIsInstalledStartedAndRemovedAgain) {
    test::XSession x;
    ASSERT_TRUE(x.Ready()) << "no virtual display (Xvfb, libX11, libXtst)";
    const std::vector<std::string> before = Listing(root_.path());
    ToSoftwarePage();
    RunSetup();

    // The step list of a complete run.
    EXPECT_EQ(ActiveStepList().CountInState(kStepError), 0) << StepText();
    EXPECT_EQ(ActiveStepList().CountInState(kStepOpen), 0) << StepText();
    EXPECT_EQ(LastCaptions(3),
              (std::vector<std::string>{"---", "Installation des ersten Teils erfolgreich",
                                        "Starten Sie nun den zweiten Teil mit einem Klick auf "
                                        "Teil 2"}))
        << StepText();
    EXPECT_EQ(Weiter(), "Teil 2");
    EXPECT_FALSE(C().abbruchbtn->isEnabled());
    EXPECT_TRUE(C().logspeichern->isEnabled());

    // The service runs; the login beside the program names its port.
    int error = 0;
    const auto manager = platform::OpenServiceManager(error);
    ASSERT_TRUE(manager);
    pid_t server = 0;
    EXPECT_EQ(manager->ProcessId("MySQL5", server), 0);
    EXPECT_TRUE(fs::is_regular_file(serverDir_ + "install.log"));
    EXPECT_TRUE(fs::is_regular_file(programDir_ + "install.log"));
    const auto login = ReadLoginData(LoginFilePath(programDir_));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->port, port_) << "the port the server listens on, not the page's 3306";
    EXPECT_EQ(fs::status(LoginFilePath(programDir_)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(KeyValue(kProductKey, "Pfad"), programDir_);
    EXPECT_EQ(KeyValue(kProductKey, "UninstallString"), programDir_ + "tavosetup /uninstall /Tavo");
    EXPECT_EQ(KeyValue(kServerKey, "Pfad"), serverDir_);
    std::vector<std::string> links;
    for (const std::string& line : [&] {
             std::vector<std::string> lines;
             std::string text = test::ReadFile(programDir_ + "install.log");
             for (size_t at = 0; at < text.size();) {
                 const size_t end = text.find("\r\n", at);
                 lines.push_back(text.substr(at, end - at));
                 at = end == std::string::npos ? text.size() : end + 2;
             }
             return lines;
         }())
        if (line.size() > 8 && line.compare(line.size() - 8, 8, ".desktop") == 0)
            links.push_back(line.substr(6));
    EXPECT_GE(links.size(), 3u);
    for (const std::string& link : links) EXPECT_TRUE(fs::is_regular_file(link)) << link;
    EXPECT_FALSE(HasDatabase(port_, "wexa"));

    // "Teil 2": the installed product connects with the stored login and makes its database.
    C().weiterbtn->click();
    EXPECT_TRUE(Terminating);
    EXPECT_FALSE(form_->isVisible());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!HasDatabase(port_, "wexa") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(HasDatabase(port_, "wexa"));
    // The product's window stays open until it is closed.
    const std::vector<pid_t> products = ProcessesRunning(programDir_ + ProductProgramName());
    EXPECT_EQ(products.size(), 1u);
    for (pid_t pid : products) EndProcess(pid);

    // Where the uninstaller's window has its controls, with the texts of this installation.
    QPoint allData, weiter;
    {
        SetupState.installMode = false;
        SetupState.productFound = SetupState.serverFound = true;
        SetupState.softwarePath = programDir_;
        SetupState.serverPath = serverDir_;
        QWidget host;
        host.resize(600, 439);
        TFrame_Uninst frame(&host);
        frame.resize(host.size());
        frame.SetupUninstallWizard();
        host.show();
        QApplication::processEvents();
        const auto& u = frame.Components();
        allData = u.datenchk->mapTo(&host, QPoint(8, u.datenchk->height() / 2));
        weiter = u.weiterbtn->mapTo(&host, u.weiterbtn->rect().center());
    }

    // The installed copy with "/uninstall /secondrun", as its link starts it, on the virtual
    // display; it goes on as a copy in the temporary folder.
    form_.reset();
    UnloadClientLibrary();
    test::WriteFile(root_.At("answers"), "");
    ::setenv("TAVO_ANSWERS", root_.At("answers").c_str(), 1);
    const pid_t starter = ::fork();
    if (starter == 0) {
        ::setenv("DISPLAY", x.Name().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        const std::string program = programDir_ + "tavosetup";
        ::execl(program.c_str(), program.c_str(), "/uninstall", "/secondrun",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::unsetenv("TAVO_ANSWERS");
    EXPECT_EQ(test::WaitForExit(starter, 30s), 0) << AllLogs(root_.path());
    std::optional<QRect> window;
    const auto shown = std::chrono::steady_clock::now() + 30s;
    while (!(window = x.WindowOfSize(600, 460)) && std::chrono::steady_clock::now() < shown)
        std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(window) << AllLogs(root_.path());
    const auto waitForLog = [&](const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + 90s;
        while (AllLogs(root_.path()).find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(200ms);
        return AllLogs(root_.path()).find(text) != std::string::npos;
    };
    ASSERT_TRUE(waitForLog("Aktiver Sheet: Willkommen")) << AllLogs(root_.path());
    std::this_thread::sleep_for(500ms);
    // A loaded machine may paint the page late: look again for a while.
    std::optional<int> boxRow;
    for (const auto painted = std::chrono::steady_clock::now() + 10s;
         !boxRow && std::chrono::steady_clock::now() < painted;
         std::this_thread::sleep_for(200ms)) {
        const QImage welcome = x.Grab(*window);
        welcome.save(QString(TAVO_TEST_OUTPUT_DIR) + "uninstall_e2e_welcome.png");
        boxRow = BoxRowNear(welcome, allData.x(), allData.y());
    }
    ASSERT_TRUE(boxRow) << "no check box near " << allData.y();
    x.Click(window->x() + allData.x(), window->y() + *boxRow);  // "auch alle Daten"
    std::this_thread::sleep_for(500ms);
    x.Grab(*window).save(QString(TAVO_TEST_OUTPUT_DIR) + "uninstall_e2e_choice.png");
    x.Click(window->x() + weiter.x(), window->y() + weiter.y());
    ASSERT_TRUE(waitForLog("Aktiver Sheet: Deinstallation")) << AllLogs(root_.path());
    // The run ends with Weiter enabled again; then the end page and "Ende".
    const auto ran = std::chrono::steady_clock::now() + 120s;
    while (AllLogs(root_.path()).find("Aktiver Sheet: Ende") == std::string::npos &&
           std::chrono::steady_clock::now() < ran) {
        x.Click(window->x() + weiter.x(), window->y() + weiter.y());
        std::this_thread::sleep_for(1s);
    }
    ASSERT_TRUE(waitForLog("Aktiver Sheet: Ende")) << AllLogs(root_.path());
    std::this_thread::sleep_for(500ms);
    x.Click(window->x() + weiter.x(), window->y() + weiter.y());
    const auto closed = std::chrono::steady_clock::now() + 30s;
    while (x.WindowOfSize(600, 460) && std::chrono::steady_clock::now() < closed)
        std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(x.WindowOfSize(600, 460));
    const std::string logs = AllLogs(root_.path());
    EXPECT_EQ(logs.find("Deinstallation nicht erfolgreich"), std::string::npos) << logs;
    EXPECT_NE(logs.find("Data löschen: Ja"), std::string::npos) << "with all data";

    // Nothing of the product, the server, its service, links or keys is left.
    EXPECT_NE(manager->ProcessId("MySQL5", server), 0);
    EXPECT_FALSE(KeyExists(kProductKey));
    EXPECT_FALSE(KeyExists(kServerKey));
    EXPECT_FALSE(KeyExists("\\SYSTEM\\CurrentControlSet\\Services\\MySQL5"));
    for (const std::string& link : links) EXPECT_FALSE(fs::exists(link)) << link;
    // Left may be what runs or ran: locks, the setup's own temporary folder with the copy
    // that did the removal and the removal's logs, the service's log; and the folders that
    // hold nothing else. Nothing in the folders the removal removed.
    const auto allowedFile = [](const std::string& path) {
        for (const char* place : {"/run/", "/tmp/", "/var/log", "/answers"})
            if (path.rfind(place, 0) == 0) return true;
        return false;
    };
    const auto allowed = [&](const std::string& path) {
        if (allowedFile(path)) return true;
        const std::string full = root_.path() + path;
        std::error_code ec;
        if (!fs::is_directory(full)) return false;
        for (auto it = fs::recursive_directory_iterator(full, ec); !ec && it != end(it);
             it.increment(ec))
            if (!it->is_directory() &&
                !allowedFile(it->path().string().substr(root_.path().size())))
                return false;
        return !ec;
    };
    const std::vector<std::string> after = Listing(root_.path());
    std::vector<std::string> left;
    std::copy_if(
        after.begin(), after.end(), std::back_inserter(left), [&](const std::string& path) {
            return !allowed(path) && !std::binary_search(before.begin(), before.end(), path);
        });
    std::string leftText;
    for (const std::string& path : left) leftText += path + "\n";
    EXPECT_TRUE(left.empty()) << leftText;
    EXPECT_FALSE(fs::exists(serverDir_));
    for (const std::string& path : before)
        EXPECT_TRUE(std::binary_search(after.begin(), after.end(), path)) << path;
}

}  // namespace
}  // namespace tavo
