// The database server installed from the built setup's payload under a private root, into
// a folder with a blank in its name, on a free loopback port; then installed again over it.
#include "install/server/database_server_setup.h"

#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "platform/service_record.h"
#include "platform/service_supervisor.h"
#include "removal/program_removal.h"
#include "removal/server_removal.h"
#include "services/server_certificate.h"
#include "services/server_log.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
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

// Asks the client library for TLS, verified against the authority in ca (PEM).
void VerifyAgainst(MYSQL* mysql, const std::string& ca) {
    const auto& api = ClientLibraryEntries();
    const my_bool on = 1;
    api.mysql_options(mysql, MYSQL_OPT_SSL_CA, ca.c_str());
    api.mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}

// A session of the test's own on the installed server, over TCP in TLS (the server takes
// nothing else there), verified against ca when one is given; in clear text only when asked.
MYSQL* ConnectAs(const char* user, int port, const char* password, const std::string& ca = "",
                 bool clearText = false) {
    const auto& api = ClientLibraryEntries();
    MYSQL* mysql = api.mysql_init(nullptr);
    const my_bool on = 1;
    if (!clearText) api.mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
    if (!ca.empty()) VerifyAgainst(mysql, ca);
    if (api.mysql_real_connect(mysql, "127.0.0.1", user, password, nullptr,
                               static_cast<unsigned>(port), nullptr, 0))
        return mysql;
    api.mysql_close(mysql);
    return nullptr;
}

bool ConnectsAs(const char* user, int port, const char* password, const std::string& ca = "",
                bool clearText = false) {
    MYSQL* mysql = ConnectAs(user, port, password, ca, clearText);
    if (mysql) ClientLibraryEntries().mysql_close(mysql);
    return mysql != nullptr;
}

bool ConnectsAsRoot(int port, const char* password) {
    return ConnectsAs("root", port, password);
}

// The first column of every row, joined with ";"; "(failed)" when the statement failed.
std::string ColumnAs(const char* user, int port, const char* password, const std::string& statement,
                     const std::string& ca = "") {
    const auto& api = ClientLibraryEntries();
    MYSQL* mysql = ConnectAs(user, port, password, ca);
    if (!mysql) return "(no connection)";
    std::string text = "(failed)";
    if (api.mysql_query(mysql, statement.c_str()) == 0) {
        text.clear();
        if (MYSQL_RES* result = api.mysql_store_result(mysql)) {
            while (MYSQL_ROW row = api.mysql_fetch_row(result))
                text += std::string(row[0] ? row[0] : "NULL") + ";";
            api.mysql_free_result(result);
        }
    }
    api.mysql_close(mysql);
    return text;
}

std::string Column(int port, const char* password, const std::string& statement) {
    return ColumnAs("root", port, password, statement);
}

bool Execute(int port, const char* password, const std::string& statement) {
    return Column(port, password, statement) != "(failed)";
}

// Another local user, with a uid of its own (neither root nor the service account), who
// tries to log in as root without a password every 20 ms: over the port, and through the
// server's socket. Each attempt is one byte in a pipe: '.' refused, 'T' or 'S' got in (TCP,
// socket).
class Intruder {
  public:
    Intruder(int port, const std::string& socket) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        read_ = fds[0];
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(read_);
            Run(fds[1], port, socket);
        }
        ::close(fds[1]);
    }
    ~Intruder() { Finish(); }

    // Stops it; the attempts it made.
    std::string Finish() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
        char buffer[4096];
        ssize_t n;
        while (read_ >= 0 && (n = ::read(read_, buffer, sizeof buffer)) > 0)
            attempts_.append(buffer, static_cast<size_t>(n));
        if (read_ >= 0) ::close(read_);
        read_ = -1;
        return attempts_;
    }

  private:
    [[noreturn]] static void Run(int out, int port, const std::string& socket) {
        constexpr uid_t kStranger = 54321;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kStranger, kStranger, kStranger) != 0 ||
            ::setresuid(kStranger, kStranger, kStranger) != 0)
            ::_exit(1);
        const auto& api = ClientLibraryEntries();
        for (;;) {
            for (const bool tcp : {true, false}) {
                MYSQL* mysql = api.mysql_init(nullptr);
                const unsigned protocol = tcp ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
                api.mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
                const bool in =
                    api.mysql_real_connect(mysql, tcp ? "127.0.0.1" : "localhost", "root", "",
                                           nullptr, static_cast<unsigned>(port),
                                           tcp ? nullptr : socket.c_str(), 0) != nullptr;
                // What the intruder did when it got in: an administrator of its own.
                if (in)
                    api.mysql_query(mysql,
                                    "GRANT ALL ON *.* TO 'fremd'@'%' IDENTIFIED BY 'x' WITH "
                                    "GRANT OPTION");
                api.mysql_close(mysql);
                const char mark = in ? (tcp ? 'T' : 'S') : '.';
                if (::write(out, &mark, 1) != 1) ::_exit(0);
            }
            ::usleep(20000);
        }
    }

    pid_t pid_ = 0;
    int read_ = -1;
    std::string attempts_;
};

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

    // The authority of the installed server, which the product's account must be verified by.
    std::string Ca() const { return dir_ + "ssl/ca.pem"; }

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

    // The uninstall list: the folders, the setup copy, then every file in archive order, each
    // after the folders made for it that no line named yet.
    const std::vector<std::string> files = ArchiveFiles(dir_);
    ASSERT_GT(files.size(), 10u);
    std::vector<std::string> expected;
    const auto add = [&expected](const std::string& line) {
        if (std::find(expected.begin(), expected.end(), line) == expected.end())
            expected.push_back(line);
    };
    for (const std::string& folder : ServerListFolders(dir_)) add("Pfad " + folder);
    add("Datei " + dir_ + "tavosetup");
    for (const std::string& file : files) {
        for (size_t slash = file.find('/', dir_.size()); slash != std::string::npos;
             slash = file.find('/', slash + 1))
            add("Pfad " + file.substr(0, slash + 1));
        add("Datei " + file);
    }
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
             "language=\"" + dir_ + "share/german/\"", "max_allowed_packet=64M", "table_cache=256",
             "net_write_timeout=300", "port=" + std::to_string(port_), "bind-address=127.0.0.1"})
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
    const std::string serverLog = test::ReadFile(platform::ServiceLogFile("MySQL5"));
    EXPECT_NE(serverLog.find("bereit für Verbindungen"), std::string::npos);
    // The setup's waits for the server looked without connecting: no connection that ended
    // before it logged in.
    EXPECT_EQ(serverLog.find("without authentication"), std::string::npos) << serverLog;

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

TEST_F(DatabaseServerSetup, NobodyButTheSetupReachesRootWhileTheServerIsSetUp) {
    // A record left behind by another installation, naming a program that is gone and no
    // account: it must not be used as it is.
    {
        platform::SupervisorServiceManager manager;
        platform::ServiceConfig stale;
        stale.name = stale.displayName = "MySQL5";
        stale.commandLine = root_.At("opt/Weg/bin/mysqld");
        stale.autoStart = true;
        ASSERT_EQ(manager.Install(stale), 0);
    }
    Intruder intruder(port_, dir_ + "data/mysqld.sock");
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    // It kept trying for the whole setup, and never got in.
    const std::string attempts = intruder.Finish();
    EXPECT_GT(attempts.size(), 20u);
    EXPECT_EQ(attempts.find_first_not_of('.'), std::string::npos) << attempts;
    EXPECT_EQ(ActiveStepList().CountInState(kStepError), 0) << StepText();
    EXPECT_TRUE(
        HasStep("Der Diensteintrag MySQL5 gehört nicht zu diesem Datenbankserver und "
                "wird neu eingetragen",
                kStepOk))
        << StepText();
    EXPECT_TRUE(HasStep("Dienst installiert", kStepOk)) << StepText();
    const auto record = platform::ReadServiceRecord("MySQL5");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->imagePath,
              "\"" + dir_ + "bin/mysqld\" \"--defaults-file=" + dir_ + "my.ini\"");
    EXPECT_EQ(record->account, ::geteuid() == 0 ? platform::ServiceAccountName() : "");

    // Only the accounts the server came with, root on this computer alone, and the product's
    // account for every PC.
    EXPECT_EQ(Column(port_, kPassword, "SELECT CONCAT(User, '@', Host) FROM mysql.user ORDER BY 1"),
              "mariadb.sys@localhost;root@127.0.0.1;root@::1;root@localhost;tavo@%;");
    EXPECT_FALSE(ConnectsAsRoot(port_, ""));
    EXPECT_NE(test::ReadFile(dir_ + "my.ini").find("\r\nskip-networking=0\r\n"), std::string::npos);
}

TEST_F(DatabaseServerSetup, KeptDatabasesSurviveARemovalAndANewInstallation) {
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    for (const char* statement :
         {"CREATE DATABASE kunden",
          "CREATE TABLE kunden.rechnung (nr INT PRIMARY KEY, betrag DECIMAL(9,2)) ENGINE=InnoDB",
          "INSERT INTO kunden.rechnung VALUES (1, 19.99), (2, 250.00)",
          "CREATE USER 'buchhaltung'@'%' IDENTIFIED BY 'Zahlen_1'",
          // What an earlier version of the setup left: root for every host.
          "CREATE USER 'root'@'%' IDENTIFIED BY 'Geheim_2026'",
          "GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION"})
        ASSERT_TRUE(Execute(port_, kPassword, statement)) << statement;
    ActiveStepList().Clear();
    ASSERT_TRUE(fs::exists(ServerLogRotateRuleFile("MySQL5")));
    ASSERT_TRUE(RemoveDatabaseServer(dir_, false));
    ASSERT_TRUE(fs::exists(dir_ + "data/kunden/rechnung.ibd"));
    EXPECT_FALSE(fs::exists(ServerLogRotateRuleFile("MySQL5"))) << "the rule goes with the server";

    // Another password than the kept root's: refused with a German message, nothing reset,
    // and no server left running.
    ActiveStepList().Clear();
    choices_.login.password = "Anderes_Wort_7";
    {
        User user;
        EXPECT_FALSE(InstallDatabaseServer(choices_)) << StepText();
        EXPECT_EQ(user.overwriteQuestions, 0);
        ASSERT_EQ(user.notices.size(), 1u) << StepText();
        EXPECT_EQ(user.notices[0],
                  "Die vorhandenen Datenbanken in " + dir_ +
                      "data/ lassen den Benutzer root mit dem eingegebenen Passwort nicht zu. "
                      "Bitte geben Sie das bisherige Passwort des Datenbankservers ein. Die "
                      "Datenbanken wurden nicht verändert.");
    }
    EXPECT_TRUE(HasStep("Vorhandene Datenbanken werden übernommen", kStepOk)) << StepText();
    EXPECT_FALSE(platform::ReadServiceRecord("MySQL5").has_value());
    EXPECT_FALSE(ConnectsAsRoot(port_, kPassword)) << "no server may be left running";

    // The kept password: the databases, the table and the account are all there.
    ActiveStepList().Clear();
    choices_.login.password = kPassword;
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
        EXPECT_TRUE(user.notices.empty());
    }
    EXPECT_TRUE(HasStep("Vorhandene Datenbanken werden übernommen", kStepOk)) << StepText();
    // The files the refused run had written again are skipped; nothing else failed.
    for (const auto& line : ActiveStepList().Lines())
        if (line.state == kStepError)
            EXPECT_EQ(line.caption.rfind("Datei übersprungen: ", 0), 0u) << line.caption;
    EXPECT_EQ(Column(port_, kPassword, "SELECT betrag FROM kunden.rechnung ORDER BY nr"),
              "19.99;250.00;");
    EXPECT_EQ(Column(port_, kPassword, "SELECT Host FROM mysql.user WHERE User='buchhaltung'"),
              "%;");
    EXPECT_FALSE(ConnectsAsRoot(port_, ""));
    EXPECT_EQ(Column(port_, kPassword, "SELECT Host FROM mysql.user WHERE User='root' ORDER BY 1"),
              "127.0.0.1;::1;localhost;");
    EXPECT_TRUE(ConnectsAs("tavo", port_, kPassword, Ca()));
}

// The settings the server runs with, as it reports them, and what they keep from a client.
TEST_F(DatabaseServerSetup, TheServerRunsWithCurrentSettings) {
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    const struct {
        const char* variable;
        std::string value;
    } cases[] = {
        {"@@query_cache_type", "OFF"},
        {"@@query_cache_size", "0"},
        {"@@max_allowed_packet", std::to_string(64 << 20)},
        {"@@innodb_log_file_size >= 96 * 1024 * 1024", "1"},
        {"@@lc_messages_dir", dir_ + "share/"},
        {"@@lc_messages", "de_DE"},
        {"@@bind_address", "127.0.0.1"},  // with TAVO_SERVER_PORT; else every interface
        {"@@port", std::to_string(port_)},
        {"@@character_set_server", "utf8mb4"},
        {"@@net_read_timeout", "300"},
        {"@@plugin_dir", dir_ + "lib/plugin/"},
        {"(SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = 'sys')", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Column(port_, kPassword, std::string("SELECT ") + c.variable), c.value + ";")
            << c.variable;
    // German messages, and another language for a session that asks for it.
    {
        const auto& api = ClientLibraryEntries();
        MYSQL* mysql = ConnectAs("root", port_, kPassword);
        ASSERT_NE(mysql, nullptr);
        ASSERT_EQ(api.mysql_query(mysql, "SELECT * FROM mysql.nichts"), 1);
        EXPECT_NE(std::string(api.mysql_error(mysql)).find("existiert nicht"), std::string::npos)
            << api.mysql_error(mysql);
        ASSERT_EQ(api.mysql_query(mysql, "SET lc_messages = 'en_US'"), 0);
        ASSERT_EQ(api.mysql_query(mysql, "SELECT * FROM mysql.nichts"), 1);
        EXPECT_NE(std::string(api.mysql_error(mysql)).find("doesn't exist"), std::string::npos)
            << api.mysql_error(mysql);
        // A plugin of the server's own folder loads.
        EXPECT_EQ(api.mysql_query(mysql, "INSTALL SONAME 'auth_ed25519'"), 0)
            << api.mysql_error(mysql);
        api.mysql_close(mysql);
    }
    // The server's own upgrade check finds nothing to do (status 1: no upgrade needed).
    const std::string check = "mariadb-upgrade --no-defaults --protocol=TCP -h127.0.0.1 -P" +
                              std::to_string(port_) + " -uroot -p" + kPassword +
                              " --check-if-upgrade-is-needed >/dev/null 2>&1";
    const int status = std::system(check.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// The server writes its own log, and logrotate's rule for it rotates it under the running
// server: the old lines go to the copy, the new ones to the log.
TEST_F(DatabaseServerSetup, TheServerLogRotatesUnderTheRunningServer) {
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    const std::string log = platform::ServiceLogFile("MySQL5");
    EXPECT_EQ(Column(port_, kPassword, "SELECT @@log_error"), log + ";");
    struct stat st {};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(st.st_uid, account->pw_uid) << "the server reopens its log itself";
    }
    const std::string rule = ServerLogRotateRuleFile("MySQL5");
    EXPECT_EQ(test::ReadFile(rule), ServerLogRotateRule(log));
    EXPECT_TRUE(HasStep("Protokollrotation einrichten: " + rule, kStepOk)) << StepText();

    const std::string rotate = "logrotate -f -s '" + root_.At("logrotate.state") + "' '" + rule +
                               "' > '" + root_.At("logrotate.out") + "' 2>&1";
    ASSERT_EQ(std::system(rotate.c_str()), 0) << test::ReadFile(root_.At("logrotate.out"));
    const std::string rotated = test::ReadFile(log + ".1");
    EXPECT_NE(rotated.find("bereit für Verbindungen"), std::string::npos) << rotated;
    // Lines the running server writes now land in the log, not in the copy.
    EXPECT_TRUE(Execute(port_, kPassword, "FLUSH ERROR LOGS"));
    EXPECT_FALSE(ConnectsAs("tavo", port_, "falsch"));  // a refused login is logged
    for (int i = 0; i < 100 && test::ReadFile(log).find("tavo") == std::string::npos; ++i)
        std::this_thread::sleep_for(50ms);
    const std::string fresh = test::ReadFile(log);
    EXPECT_NE(fresh.find("'tavo'@"), std::string::npos) << fresh;
    EXPECT_EQ(test::ReadFile(log + ".1"), rotated) << "nothing more in the copy";
}

// One statement of 300 MB is refused, and the server does not take the memory for it.
TEST_F(DatabaseServerSetup, AHugeStatementIsRefusedWithoutTheServersMemory) {
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    int error = 0;
    const auto manager = platform::OpenServiceManager(error);
    ASSERT_TRUE(manager);
    pid_t pid = 0;
    ASSERT_EQ(manager->ProcessId("MySQL5", pid), 0);
    const auto residentKb = [pid] {
        const std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
        const size_t at = status.find("VmHWM:");
        return at == std::string::npos ? -1L : std::stol(status.substr(at + 6));
    };
    const long before = residentKb();
    ASSERT_GT(before, 0);
    const auto& api = ClientLibraryEntries();
    MYSQL* mysql = api.mysql_init(nullptr);
    VerifyAgainst(mysql, Ca());
    // The client would send it: only the server's limit is in the way.
    const unsigned long clientLimit = 1ul << 30;
    api.mysql_options(mysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &clientLimit);
    ASSERT_NE(api.mysql_real_connect(mysql, "127.0.0.1", "tavo", kPassword, nullptr,
                                     static_cast<unsigned>(port_), nullptr, 0),
              nullptr)
        << api.mysql_error(mysql);
    std::string statement = "SELECT LENGTH('";
    statement.append(300u << 20, 'x');
    statement += "')";
    EXPECT_NE(api.mysql_real_query(mysql, statement.data(), statement.size()), 0);
    const unsigned refused = api.mysql_errno(mysql);
    api.mysql_close(mysql);
    // The server's "packet too large", or the connection it closed for it.
    EXPECT_TRUE(refused == 1153 || refused == 2006 || refused == 2013) << refused;
    // Its peak grew by less than the statement: it stopped reading at the packet limit.
    EXPECT_LT(residentKb() - before, 150L * 1024) << before;
    EXPECT_TRUE(ConnectsAs("tavo", port_, kPassword, Ca())) << "the server runs on";
}

// What a PC reaches: the product's account with its database, and nothing of the server.
TEST_F(DatabaseServerSetup, TheNetworkReachesTheProductDatabaseAndNothingOfTheServer) {
    {
        User user;
        ASSERT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    EXPECT_TRUE(HasStep("Anmeldung über das Netzwerk prüfen", kStepOk)) << StepText();
    // No account that a PC reaches holds a right on the whole server.
    EXPECT_EQ(Column(port_, kPassword,
                     "SELECT CONCAT(GRANTEE, ' ', PRIVILEGE_TYPE) FROM "
                     "information_schema.USER_PRIVILEGES WHERE PRIVILEGE_TYPE <> 'USAGE' AND "
                     "GRANTEE NOT LIKE '%@''localhost''' AND GRANTEE NOT LIKE '%@''127.0.0.1''' "
                     "AND GRANTEE NOT LIKE '%@''::1'''"),
              "");
    EXPECT_EQ(Column(port_, kPassword,
                     "SELECT COUNT(*) FROM mysql.user WHERE Host NOT IN ('localhost', "
                     "'127.0.0.1', '::1') AND (Grant_priv = 'Y' OR File_priv = 'Y' OR "
                     "Super_priv = 'Y' OR Shutdown_priv = 'Y')"),
              "0;");
    // The product's account makes and uses its database, and no other.
    const auto asProduct = [this](const std::string& statement) {
        return ColumnAs("tavo", port_, kPassword, statement, Ca());
    };
    for (const char* statement :
         {"CREATE DATABASE IF NOT EXISTS wexa", "CREATE TABLE wexa.t (id INT PRIMARY KEY)",
          "INSERT INTO wexa.t VALUES (1), (2)", "ALTER TABLE wexa.t FORCE", "DROP TABLE wexa.t"})
        EXPECT_NE(asProduct(statement), "(failed)") << statement;
    for (const char* statement : {"CREATE DATABASE fremd", "SELECT COUNT(*) FROM mysql.user",
                                  "CREATE USER 'x'@'%' IDENTIFIED BY 'y'", "SHUTDOWN",
                                  "SELECT 1 INTO OUTFILE '/tmp/tavo-outfile'"})
        EXPECT_EQ(asProduct(statement), "(failed)") << statement;
    EXPECT_EQ(asProduct("SELECT LOAD_FILE('/etc/passwd') IS NULL"), "1;");
    // Not even root reads the machine's files: only the server's own folder for files.
    EXPECT_EQ(Column(port_, kPassword, "SELECT @@secure_file_priv"), dir_ + "files/;");
    EXPECT_EQ(Column(port_, kPassword, "SELECT LOAD_FILE('/etc/passwd') IS NULL"), "1;");
    EXPECT_FALSE(fs::exists("/tmp/tavo-outfile"));
    struct stat files {};
    ASSERT_EQ(::stat((dir_ + "files").c_str(), &files), 0);
    EXPECT_EQ(files.st_mode & 077, 0u);

    // The product's account speaks TLS only, to a server its authority vouches for.
    EXPECT_EQ(asProduct("SELECT VARIABLE_VALUE <> '' FROM information_schema.SESSION_STATUS "
                        "WHERE VARIABLE_NAME = 'Ssl_version'"),
              "1;");
    EXPECT_EQ(Column(port_, kPassword, "SELECT @@have_ssl"), "YES;");
    EXPECT_EQ(Column(port_, kPassword, "SELECT @@require_secure_transport"), "1;");
    EXPECT_FALSE(ConnectsAs("tavo", port_, kPassword, "", true)) << "clear text";
    EXPECT_FALSE(ConnectsAs("root", port_, kPassword, "", true)) << "clear text";
    EXPECT_TRUE(ConnectsAs("root", port_, kPassword, Ca()));
    std::string error;
    const auto other = MakeServerCertificates({"localhost", "127.0.0.1"}, error);
    ASSERT_TRUE(other) << error;
    test::WriteFile(root_.At("other-ca.pem"), other->caCertificate);
    EXPECT_FALSE(ConnectsAs("tavo", port_, kPassword, root_.At("other-ca.pem")))
        << "another authority's server would be taken for this one";
    // The key is the service account's alone.
    struct stat key {};
    ASSERT_EQ(::stat((dir_ + "ssl/server-key.pem").c_str(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat((dir_ + "ssl").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 077, 0u);
    if (::geteuid() == 0) {
        const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
        ASSERT_NE(account, nullptr);
        EXPECT_EQ(key.st_uid, account->pw_uid);
    }
}

// An empty data folder the service account kept (its databases removed by their owner): while
// the archive fills it, a watcher of that account swaps every temporary it sees for a link to a
// file of root's. The folder is root's while it is filled, so root's modes and writes never
// follow a link, and it is the account's again afterwards.
TEST_F(DatabaseServerSetup, TheServiceAccountCannotSwapWhatTheArchiveWritesIntoItsDataFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a setup run as root gives the server an account";
    const passwd* account = ::getpwnam(platform::ServiceAccountName().c_str());
    ASSERT_NE(account, nullptr);
    const uid_t serviceUid = account->pw_uid;
    const gid_t serviceGid = account->pw_gid;
    fs::permissions(root_.path(), fs::perms(0755));
    const std::string target = root_.At("etc/ziel");
    fs::create_directories(root_.At("etc"));
    test::WriteFile(target, "root's file");
    fs::permissions(target, fs::perms(0644));
    fs::create_directories(dir_ + "data");
    ASSERT_EQ(::chown((dir_ + "data").c_str(), serviceUid, serviceGid), 0);
    fs::permissions(dir_ + "data", fs::perms(0700));

    // The watcher runs until it is killed.
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        if (::setgid(serviceGid) != 0 || ::setuid(serviceUid) != 0) ::_exit(2);
        for (;;) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(dir_ + "data", ec), end; !ec && it != end;
                 it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.rfind(".tavo", 0) != 0) continue;
                if (::unlink(it->path().c_str()) == 0)
                    ::symlink(target.c_str(), it->path().c_str());
            }
        }
    }
    {
        User user;
        EXPECT_TRUE(InstallDatabaseServer(choices_)) << StepText();
    }
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "root's mode reached the file through a link";
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(test::ReadFile(target), "root's file");
    ASSERT_EQ(::lstat((dir_ + "data").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, serviceUid) << "the data folder is the account's again";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ + "data/mysql/columns_priv.frm")));
    EXPECT_TRUE(ConnectsAsRoot(port_, kPassword));
}

TEST_F(DatabaseServerSetup, AFolderTheServiceAccountCannotEnterIsRefusedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a setup run as root gives the server an account";
    const std::string secret = root_.At("geheim/");
    fs::create_directories(secret);
    fs::permissions(secret, fs::perms::owner_all);
    choices_.serverDir = secret + "Tavo/MYSQL/";
    {
        User user;
        EXPECT_FALSE(InstallDatabaseServer(choices_)) << StepText();
        ASSERT_EQ(user.notices.size(), 1u) << StepText();
        EXPECT_EQ(user.notices[0], "Das Dienstkonto " + platform::ServiceAccountName() +
                                       " des Datenbankservers kann das Verzeichnis " + secret +
                                       " nicht öffnen. Bitte wählen Sie für den "
                                       "Datenbankserver ein Verzeichnis, das allen Benutzern "
                                       "zugänglich ist.");
    }
    EXPECT_FALSE(fs::exists(secret + "Tavo"));
    EXPECT_FALSE(platform::ReadServiceRecord("MySQL5").has_value());
}

}  // namespace
}  // namespace tavo
