// The removal of the database server, against the server the built setup carries: extracted
// into a private root, registered and running as a service of the supervisor on a free
// loopback port, with the product's database created in it.
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "payload/payload_frames.h"
#include "platform/registry.h"
#include "platform/service_supervisor.h"
#include "removal/uninstall_run.h"
#include "services/dienst.h"
#include "setup/installed_product.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "tests/support/loopback_port.h"
#include "tests/support/process_alive.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ServerRemovalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ActiveStepList().Clear();
        // dir_ ends in a slash, so every path below is built by plain concatenation, as in dir_ +
        // "my.ini".
        dir_ = root_.At("opt/mysql/");
        // The payload frames read from the built setup file only while this source is set. The
        // frame lives in its own block so that it is destroyed before the source is cleared again.
        SetPayloadSourceFile(TAVO_SETUP_FILE);
        {
            TFrame_Data_MySQL frame;
            // A fatal assertion here only returns from SetUp, but gtest then skips the test body.
            ASSERT_TRUE(frame.Loaded());
            ASSERT_TRUE(frame.mysql.ExtractAll(dir_));
        }
        SetPayloadSourceFile("");
        // The order matters: the log is written from the freshly extracted tree, before the server
        // has written anything. listed_ therefore holds only the shipped files, and files the
        // server creates later (the product's tables, backups, the socket) are absent from the log
        // and must be removed without it.
        WriteInstallLog();
        ConfigureServer();
        RegisterAndStart();
        CreateProductDatabase();
        platform::Registry reg(platform::RegHive::LocalMachine);
        // The uninstall entry exists before the removal, so ExpectServiceGone can check that the
        // removal deleted it.
        ASSERT_TRUE(reg.CreateKey(UninstallKey("MySQL5")));
        // These settings tell the removal that a server was found at dir_ and that the product
        // itself was not.
        SetupState.serverFound = true;
        SetupState.serverPath = dir_;
        SetupState.productFound = false;
    }
    void TearDown() override {
        // The server is killed outright so that no test leaves a process running in a root that is
        // about to be deleted.
        if (test::ProcessLives(pid_)) ::kill(pid_, SIGKILL);
        ActiveStepList().Clear();
    }

    // The list the installation writes: its folders first, then its files.
    void WriteInstallLog() {
        // dir_ is listed as a folder of its own, and subfolders get a trailing slash. Example:
        // "Pfad <dir_>data/" followed by CRLF. The log file is opened only after the walk, so it
        // never lists itself.
        std::vector<std::string> folders{dir_}, files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string path = entry.path().string();
            if (entry.is_directory())
                folders.push_back(path + "/");
            else
                files.push_back(path);
        }
        // Only the folders are sorted, which puts every parent before its children. The files keep
        // the walk's order.
        std::sort(folders.begin(), folders.end());
        std::ofstream out(dir_ + "install.log", std::ios::binary);
        for (const auto& folder : folders) out << "Pfad " << folder << "\r\n";
        for (const auto& file : files) out << "Datei " << file << "\r\n";
        // These are the shipped files that ExpectServiceGone requires to be gone.
        listed_ = files;
    }

    // Never on 3306 or a public interface; the service account must reach the tree.
    void ConfigureServer() {
        // A result of 0 means no free port was found.
        port_ = test::FreeLoopbackPort();
        ASSERT_NE(port_, 0);
        // Append mode adds a second [mysqld] section after the shipped one, so these settings are
        // read later than the shipped values.
        std::ofstream(dir_ + "my.ini", std::ios::app)
            << "\n[mysqld]\nport=" << port_ << "\nbind-address=127.0.0.1\ntmpdir=" << dir_
            << "data\n"
            // A crashed MyISAM table is repaired when it is next opened, and the server keeps
            // a copy of the data file it replaced.
            << "myisam-recover-options=BACKUP\n";
        // This makes each ancestor of the tree, up to the root, traversable. With root "/tmp/r"
        // and dir_ "/tmp/r/opt/mysql/", it visits "/tmp/r/opt/mysql", "/tmp/r/opt" and "/tmp/r",
        // and stops at "/tmp", whose 4 characters are fewer than the root's 6.
        for (fs::path p = fs::path(dir_).parent_path(); p.string().size() >= root_.path().size();
             p = p.parent_path())
            ::chmod(p.c_str(), 0755);
        // perm_options::add only sets bits and never clears one. Folders gain everything except
        // group and other write; files gain owner read/write plus group and other read.
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            fs::permissions(
                entry.path(),
                entry.is_directory()
                    ? fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write
                    : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read,
                fs::perm_options::add);
        ::chmod((dir_ + "bin/mysqld").c_str(), 0755);
    }

    void RegisterAndStart() {
        TDienst dienst("MySQL5");
        ASSERT_TRUE(dienst.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(
            dienst.Install(dir_ + "bin/mysqld", "--defaults-file=" + dir_ + "my.ini", true, false))
            << dienst.LastErrorText;
        // Registration alone does not run the server; StartService starts it and checks that it
        // lives.
        StartService();
    }

    void StartService() {
        TDienst dienst("MySQL5");
        ASSERT_TRUE(dienst.OpenManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ASSERT_TRUE(dienst.Open()) << dienst.LastErrorText;
        ASSERT_TRUE(dienst.Start()) << dienst.LastErrorText;
        // The pid comes from the file the supervisor writes for the service. TearDown, KillServer
        // and the connection loop all rely on it.
        std::ifstream in(platform::ServicePidFile("MySQL5"));
        in >> pid_;
        ASSERT_TRUE(test::ProcessLives(pid_)) << test::ReadFile(platform::ServiceLogFile("MySQL5"));
    }

    // The server killed as a power cut would: nothing it had open is closed.
    void KillServer() {
        // SIGKILL gives the server no chance to close or flush anything.
        ASSERT_EQ(::kill(pid_, SIGKILL), 0);
        // The loop waits at most 200 × 50 ms = 10 s for the process to vanish.
        for (int i = 0; i < 200 && test::ProcessLives(pid_); ++i) std::this_thread::sleep_for(50ms);
        ASSERT_FALSE(test::ProcessLives(pid_));
    }

    void CreateProductDatabase() {
        // Each storage engine leaves its own kind of file (.ibd, .MYD, .MAD). The test that keeps
        // the data checks every one of them.
        RunSql({"CREATE DATABASE wexa",
                "CREATE TABLE wexa.adressen (id INT PRIMARY KEY, name "
                "VARCHAR(40)) ENGINE=InnoDB",
                "CREATE TABLE wexa.briefe (id INT, text TEXT) ENGINE=MyISAM",
                "CREATE TABLE wexa.notizen (id INT, text TEXT) ENGINE=Aria",
                "INSERT INTO wexa.adressen VALUES (1, 'Muster')",
                "CREATE USER 'tavo'@'%' IDENTIFIED BY 'geheim'", "FLUSH PRIVILEGES"});
        ASSERT_TRUE(fs::exists(dir_ + "data/wexa/adressen.ibd"));
    }

    // Runs statements as root, reading and dropping what they return.
    void RunSql(const std::vector<std::string>& statements) {
        // The client library is loaded and unloaded on each call, so every call stands on its own.
        ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);
        const auto& api = ClientLibraryEntries();
        MYSQL* mysql = nullptr;
        // The loop allows up to 300 tries at 100 ms, about 30 s, while the server starts. Each
        // failed handle is closed, and a dead server fails the test at once with its log.
        for (int attempt = 0; attempt < 300 && !mysql; ++attempt) {
            MYSQL* candidate = api.mysql_init(nullptr);
            if (api.mysql_real_connect(candidate, "127.0.0.1", "root", "", nullptr,
                                       static_cast<unsigned>(port_), nullptr, 0)) {
                mysql = candidate;
            } else {
                api.mysql_close(candidate);
                ASSERT_TRUE(test::ProcessLives(pid_))
                    << test::ReadFile(platform::ServiceLogFile("MySQL5"));
                std::this_thread::sleep_for(100ms);
            }
        }
        ASSERT_NE(mysql, nullptr) << "no connection on port " << port_;
        for (const std::string& sql : statements) {
            // EXPECT lets the later statements still run after one fails. Storing and freeing each
            // result keeps the connection ready for the next query.
            EXPECT_EQ(api.mysql_query(mysql, sql.c_str()), 0)
                << sql << ": " << api.mysql_error(mysql);
            if (MYSQL_RES* result = api.mysql_store_result(mysql)) api.mysql_free_result(result);
        }
        api.mysql_close(mysql);
        UnloadClientLibrary();
    }

    // Each step-list line becomes "caption [state]", for example "MySQL deinstalliert [147]".
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& line : ActiveStepList().Lines())
            out.push_back(line.caption + " [" + std::to_string(line.state) + "]");
        return out;
    }
    bool Shows(const std::string& line) const {
        const auto lines = Captions();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // With removedData false, listed files under dir_ + "data/" are exempt from the check for
    // deleted files.
    void ExpectServiceGone(bool removedData) {
        EXPECT_FALSE(test::ProcessLives(pid_)) << "the server process is left";
        TDienst after("MySQL5");
        EXPECT_FALSE(after.Open());
        EXPECT_EQ(after.LastErrorCode, 1060);
        platform::Registry reg(platform::RegHive::LocalMachine);
        EXPECT_FALSE(reg.KeyExists(UninstallKey("MySQL5")));
        for (const auto& file : listed_) {
            // rfind with position 0 is a starts-with test on the data folder.
            if (removedData || file.rfind(dir_ + "data/", 0) != 0) {
                EXPECT_FALSE(fs::exists(file)) << file;
            }
        }
        EXPECT_TRUE(Shows("Stoppen der Datenbank MySQL5 [147]"));
        EXPECT_TRUE(Shows("Diensteintrag entfernt: Ja [0]"));
        EXPECT_TRUE(Shows("MySQL deinstalliert [147]"));
    }
    // This is for failure messages only; it returns an empty string once dir_ is gone.
    std::string Remaining() const {
        std::string out;
        if (fs::exists(dir_))
            for (const auto& entry : fs::recursive_directory_iterator(dir_))
                out += entry.path().string() + "\n";
        return out;
    }

    // The private root under which everything of one test lives.
    test::TempRoot root_;
    std::string dir_;
    std::vector<std::string> listed_;
    int port_ = 0;
    pid_t pid_ = 0;
};

TEST_F(ServerRemovalTest, WithoutTheDataChoiceKeepsTheDatabases) {
    // The last three lines check that the InnoDB, MyISAM and Aria files and the privilege tables
    // all survive.
    EXPECT_TRUE(RunUninstall({.removeProgram = true, .removeServer = true, .removeData = false}));
    ExpectServiceGone(false);
    // The data folder stays whole: the product's tables and what the server needs to open them.
    EXPECT_TRUE(fs::exists(dir_ + "data/wexa/adressen.ibd"));
    EXPECT_TRUE(fs::exists(dir_ + "data/ibdata1"));
    EXPECT_TRUE(fs::exists(dir_ + "data/mysql/user.frm") ||
                fs::exists(dir_ + "data/mysql/global_priv.frm"));
    EXPECT_TRUE(fs::exists(dir_ + "data/wexa/briefe.MYD"));
    EXPECT_TRUE(fs::exists(dir_ + "data/wexa/notizen.MAD"));
    EXPECT_FALSE(Shows("Daten löschen... [0]"));
    // With the data kept, the step list ends on the separator line.
    EXPECT_EQ(Captions().back(), "--- [0]");
}

TEST_F(ServerRemovalTest, WithTheDataChoiceLeavesNothingOfTheServer) {
    EXPECT_TRUE(RunUninstall({.removeProgram = false, .removeServer = true, .removeData = true}));
    ExpectServiceGone(true);
    // The server folder must vanish along with the files the server wrote after the log was made.
    EXPECT_FALSE(fs::exists(dir_)) << "left behind:\n" << Remaining();
    EXPECT_TRUE(Shows("Verzeichnis " + dir_ + " gelöscht. [147]"));
    const auto lines = Captions();
    ASSERT_GE(lines.size(), 2u);
    // The completion line is expected second to last, not last.
    EXPECT_EQ(lines[lines.size() - 2], "Deinstallation abgeschlossen [147]");
}

TEST_F(ServerRemovalTest, AUserFileKeepsTheServerFolderAndPointsToTheLog) {
    // The user's file is not in the install log, so removing the listed files leaves dir_
    // non-empty.
    test::WriteFile(dir_ + "eigene Notiz.txt", "bleibt");
    EXPECT_TRUE(RunUninstall({.removeProgram = false, .removeServer = true, .removeData = true}));
    ExpectServiceGone(true);
    EXPECT_FALSE(fs::exists(dir_ + "data")) << "left behind:\n" << Remaining();
    EXPECT_TRUE(fs::exists(dir_ + "eigene Notiz.txt"));
    EXPECT_TRUE(Shows("Verzeichnis " + dir_ + " ist nicht leer [148]"));
    const auto lines = Captions();
    ASSERT_GE(lines.size(), 3u);
    // The last three lines are compared as a whole: a separator, then the notice and the pointer
    // to the log, both in state 148.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{
                  "--- [0]", "Einige Dateien oder Ordner konnten nicht gelöscht werden. [148]",
                  "Prüfen Sie das Protokoll. [148]"}));
}

// The server repairs a crashed MyISAM table by itself and keeps a copy of the data file it
// replaced; killed again, it leaves its socket and pid file. "Daten" removes all of it.
TEST_F(ServerRemovalTest, WithTheDataChoiceLeavesNothingAfterTheServersOwnRepair) {
    // The rows put records into briefe.MYD, so the appended garbage lies after real data.
    RunSql({"INSERT INTO wexa.briefe VALUES (1, 'Brief'), (2, 'Antwort')"});
    KillServer();
    // Garbage after the last record, as a write cut off by the crash leaves it.
    std::ofstream(dir_ + "data/wexa/briefe.MYD", std::ios::binary | std::ios::app)
        << std::string(100, '\x5a');
    // Counting the rows opens the table. myisam-recover-options=BACKUP then repairs it and keeps a
    // .BAK copy.
    StartService();
    RunSql({"SELECT COUNT(*) FROM wexa.briefe"});
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(dir_ + "data/wexa"))
        if (entry.path().extension() == ".BAK") backups.push_back(entry.path().filename());
    // Exactly one backup proves the repair ran once; otherwise the server log and the tree are
    // shown.
    ASSERT_EQ(backups.size(), 1u) << test::ReadFile(platform::ServiceLogFile("MySQL5"))
                                  << Remaining();
    KillServer();
    // The second kill leaves the socket, a file the install log does not list.
    ASSERT_TRUE(fs::exists(dir_ + "data/mysqld.sock")) << Remaining();

    // The removal must also delete the .BAK file, the socket and the pid file, none of which are
    // in the install log.
    EXPECT_TRUE(RunUninstall({.removeProgram = false, .removeServer = true, .removeData = true}));
    EXPECT_FALSE(fs::exists(dir_)) << "left behind:\n" << Remaining();
    const auto lines = Captions();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Deinstallation abgeschlossen [147]");
}

}  // namespace
}  // namespace tavo
