// The database server installed from the built setup's payload under a private root, into
// a folder with a blank in its name, on a free loopback port; then installed again over it.
#include "wizard/database_server_setup.h"

#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "payload/archive_names.h"
#include "payload/block_head.h"
#include "payload/carried_libraries.h"
#include "payload/payload_frames.h"
#include "platform/registry.h"
#include "platform/service_account.h"
#include "platform/service_manager.h"
#include "platform/service_supervisor.h"
#include "shell/installed_product.h"
#include "shell/step_list.h"
#include "tests/support/loopback_port.h"
#include "tests/support/service_cleanup.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPassword[] = "Geheim_2026";

// The archive's files as the setup must list them: in archive order, below dir.
std::vector<std::string> ArchiveFiles(const std::string& dir) {
    std::vector<std::string> files;
    TFrame_Data_MySQL frame;
    EXPECT_TRUE(frame.Loaded());
    TStream& archive = frame.mysql.Data();
    const std::int64_t size = archive.Size();
    std::int64_t start = 0;
    while (start < size && archive.Seek(start)) {
        tmyHeadintern head;
        if (!ReadHead(archive, head) || head.blockLength <= 0) {
            ADD_FAILURE() << "unreadable entry at " << start;
            break;
        }
        files.push_back(dir + NativeEntryPath(head.name).value_or("?" + head.name));
        start += head.blockLength;
    }
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string StepText() {
    std::string text;
    for (const auto& line : ActiveStepList().Lines())
        text += "  [" + std::to_string(line.state) + "] " + line.caption + "\n";
    return text;
}

// A line that begins with caption (results are appended as " -> ok").
bool HasStep(const std::string& caption, std::int16_t state) {
    for (const auto& line : ActiveStepList().Lines())
        if (line.caption.rfind(caption, 0) == 0 && line.state == state) return true;
    return false;
}

bool ConnectsAsRoot(int port, const char* password) {
    const auto& api = ClientLibraryEntries();
    MYSQL* mysql = api.mysql_init(nullptr);
    const bool connected = api.mysql_real_connect(mysql, "127.0.0.1", "root", password, nullptr,
                                                  static_cast<unsigned>(port), nullptr, 0);
    api.mysql_close(mysql);
    return connected;
}

std::string RegistryValue(const std::string& name) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.OpenKeyReadOnly(UninstallKey("MySQL5"))) return "(no key)";
    return reg.ReadString(name).value_or("(none)");
}

// Answers like a user: skips existing files, tries the connection again for a while in the
// first run (the server may still be starting) and gives up in the second.
class User {
  public:
    User() {
        old_ = SetPromptHandler([this](const DialogRequest& r) { return Answer(r); });
    }
    ~User() { SetPromptHandler(old_); }
    bool retry = true;
    int overwriteQuestions = 0;
    int retryQuestions = 0;
    std::vector<std::string> notices;

  private:
    int Answer(const DialogRequest& request) {
        if (request.rawText.find("existiert bereits") != std::string::npos) {
            ++overwriteQuestions;
            return 3;  // "Alle Überspringen"
        }
        if (request.text == "Datenbankverbindung erneut prüfen?") {
            ++retryQuestions;
            if (!retry || retryQuestions > 60) return 1;
            std::this_thread::sleep_for(1s);
            return 0;
        }
        notices.push_back(request.text);
        return 0;
    }
    PromptHandler old_;
};

class DatabaseServerSetup : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        AppInfo.LogBuffer.emplace();
        AppInfo.SqlLogEnabled = true;
        AppInfo.ProgramName = "tavosetup";
        AppInfo.ProgramTitle = "Zelvo Verbindomat - Setup";
        AppInfo.ComputerName = "testpc";
        AppInfo.TempDir = root_.At("tmp/tavosetup-0/");
        fs::create_directories(AppInfo.TempDir);
        fs::permissions(AppInfo.TempDir, fs::perms::owner_all);
        // The service account must reach its folder through the private root.
        fs::permissions(root_.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        dir_ = root_.At("opt/Tavo/My SQL/");
        fs::create_directories(dir_);
        port_ = test::FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        ASSERT_NE(port_, 3306);
        ::setenv("TAVO_SERVER_PORT", std::to_string(port_).c_str(), 1);
        SetPayloadSourceFile(TAVO_SETUP_FILE);
        ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);
        choices_.serverDir = dir_;
        choices_.login.host = "localhost";
        choices_.login.port = 3306;  // the page's value; the override wins
        choices_.login.password = kPassword;
        ActiveStepList().Clear();
    }
    void TearDown() override {
        ActiveStepList().Clear();
        SetPayloadSourceFile("");
        ::unsetenv("TAVO_SERVER_PORT");
        UnloadClientLibrary();
    }

    test::TempRoot root_;
    test::ServiceCleanup cleanup_;  // goes before the root
    std::string dir_;
    int port_ = 0;
    InstallChoices choices_;
};

TEST_F(DatabaseServerSetup, InstallsRunsAndSecuresTheServerAndKeepsItOnASecondRun) {
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
        EXPECT_EQ(user.overwriteQuestions, 0);
    }
    EXPECT_EQ(ActiveStepList().CountInState(kStepError), 0) << StepText();
    EXPECT_EQ(ActiveStepList().CountInState(kStepOpen), 0) << StepText();
    for (const char* step : {"Dienst installiert", "Datenbankpasswort eintragen",
                             "Datenbank für alle PCs öffnen", "Rechte setzen"})
        EXPECT_TRUE(HasStep(step, kStepOk)) << step << "\n" << StepText();

    // The uninstall list: the folders, the setup copy, then every file in archive order.
    const std::vector<std::string> files = ArchiveFiles(dir_);
    ASSERT_GT(files.size(), 10u);
    std::vector<std::string> expected;
    for (const std::string& folder : ServerListFolders(dir_)) expected.push_back("Pfad " + folder);
    expected.push_back("Datei " + dir_ + "tavosetup");
    for (const std::string& file : files) expected.push_back("Datei " + file);
    EXPECT_EQ(Lines(test::ReadFile(dir_ + "install.log")), expected);
    // Every file is there, except the carried libraries the system itself provides.
    const SystemLibraryLookup systemHas = LoaderCacheLookup();
    for (const std::string& file : files) {
        const bool systemLibrary = file.rfind(dir_ + "lib/", 0) == 0 &&
                                   file.find(".so") != std::string::npos &&
                                   systemHas(fs::path(file).filename().string());
        EXPECT_EQ(fs::is_regular_file(file), !systemLibrary) << file;
    }
    EXPECT_FALSE(fs::exists(dir_ + "lib/libz.so.1"));  // every Debian has it
    EXPECT_EQ(fs::file_size(dir_ + "tavosetup"), fs::file_size(TAVO_SETUP_FILE));
    EXPECT_TRUE((fs::status(dir_ + "tavosetup").permissions() & fs::perms::owner_exec) !=
                fs::perms::none);

    // my.ini: quoted forward-slash paths, the override's port on loopback.
    const std::string ini = test::ReadFile(dir_ + "my.ini");
    for (const std::string& line : std::vector<std::string>{
             "basedir=\"" + dir_ + "\"", "datadir=\"" + dir_ + "data/\"",
             "language=\"" + dir_ + "share/german/\"", "max_allowed_packet=1000M",
             "table_cache=256", "net_write_timeout=300", "port=" + std::to_string(port_),
             "bind-address=127.0.0.1"})
        EXPECT_NE(ini.find("\r\n" + line + "\r\n"), std::string::npos) << line << "\n" << ini;
    EXPECT_EQ(ini.find("port=3306\r\n", ini.find("[mysqld]")), std::string::npos) << ini;

    // The service runs the server, under the service account when the test runs as root,
    // with its output (in German) in the service log, and the data belong to it alone.
    int error = 0;
    const auto manager = platform::OpenServiceManager(error);
    ASSERT_TRUE(manager);
    pid_t pid = 0;
    ASSERT_EQ(manager->ProcessId("MySQL5", pid), 0);
    struct stat process {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pid)).c_str(), &process), 0);
    struct stat data {};
    ASSERT_EQ(::stat((dir_ + "data").c_str(), &data), 0);
    EXPECT_EQ(data.st_mode & 077, 0u);
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(process.st_uid, account->pw_uid);
        EXPECT_EQ(data.st_uid, account->pw_uid);
    }
    EXPECT_NE(test::ReadFile(platform::ServiceLogFile("MySQL5")).find("bereit für Verbindungen"),
              std::string::npos);

    // root: the chosen password over TCP from 127.0.0.1, and nothing without it.
    EXPECT_TRUE(ConnectsAsRoot(port_, kPassword));
    EXPECT_FALSE(ConnectsAsRoot(port_, ""));
    EXPECT_EQ(AppInfo.LogBuffer->find(kPassword), std::string::npos) << "password in the log";

    EXPECT_EQ(RegistryValue("Installiert"), DateText(6, NowDateTime()));
    EXPECT_EQ(RegistryValue("DisplayName"), "MySQL");
    EXPECT_EQ(RegistryValue("UninstallString"), dir_ + "tavosetup /uninstall /MySQL");
    EXPECT_EQ(RegistryValue("Pfad"), dir_);

    // Again into the same folder: the overwrite question, the service kept, the first date.
    {
        platform::Registry reg(platform::RegHive::LocalMachine);
        ASSERT_TRUE(reg.OpenKey(UninstallKey("MySQL5"), false));
        ASSERT_TRUE(reg.WriteString("Installiert", "01.02.2003"));
    }
    ActiveStepList().Clear();
    {
        User user;
        user.retry = false;
        EXPECT_TRUE(InstallDatabaseServer(choices_)) << StepText();
        EXPECT_EQ(user.overwriteQuestions, 1);
    }
    EXPECT_FALSE(HasStep("Dienst installiert", kStepOk)) << StepText();
    // The kept files stay in the list that replaced the first one.
    EXPECT_EQ(Lines(test::ReadFile(dir_ + "install.log")), expected);
    EXPECT_EQ(RegistryValue("Installiert"), "01.02.2003");
    pid_t again = 0;
    EXPECT_EQ(manager->ProcessId("MySQL5", again), 0);
    EXPECT_EQ(again, pid) << "the running server was kept";
    EXPECT_TRUE(ConnectsAsRoot(port_, kPassword));
}

}  // namespace
}  // namespace tavo
