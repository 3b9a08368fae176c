// The installed stand-in product's own second part against the fixture's database server:
// installed by the program installation, started as the "Teil 2" button starts it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "db/my_table.h"
#include "db/mysql_database.h"
#include "foundation/app_info.h"
#include "install/program/install_list.h"
#include "install/program/login_data.h"
#include "install/program/program_install.h"
#include "payload/payload_frames.h"
#include "setup/setup_state.h"
#include "setup/step_list.h"
#include "tests/support/child_process.h"
#include "tests/support/db_server.h"
#include "tests/support/program_setup_file.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The password given to the per-test account; the first test later checks that the product's log
// never contains it.
constexpr char kPassword[] = "Geheim-Passwort-42";

// Each test gets fresh foundation and setup state, a root session on the shared fixture server,
// and a per-process account with all rights on the wexa database. TearDown drops that database and
// the account so later runs on the same server start clean.
class ProductSetup : public testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        test::UseSetupIdentity();
        AppInfo.MakerWebAddress = "www.zelvo.de";
        SetupState = {};
        SetupState.shortName = "Tavo";
        SetupState.longName = "Zelvo Verbindomat";
        SetupState.setupVersion = "2026.12 Build 1";
        server_ = test::FixtureDbServer();
        // server_ stays empty when the fixture environment is not set; this assert ends the test
        // before server_ is dereferenced in Session.
        ASSERT_TRUE(server_) << "needs the ctest fixture tavo_db_server (TAVO_TEST_DB_ENV)";
        ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);
        // The pid in the name keeps concurrent test processes on one server from creating the same
        // account, e.g. pid 1234 gives tavo_1234.
        user_ = "tavo_" + std::to_string(::getpid());
        admin_ = Session("root", "");
        ASSERT_TRUE(admin_);
        // The account is made for both '%' and 'localhost', with the same password, so the login
        // matches whichever host the server sees the client come from.
        for (const char* host : {"%", "localhost"}) {
            const std::string account = "'" + user_ + "'@'" + host + "'";
            ASSERT_TRUE(
                admin_->ExecSQL("CREATE USER " + account + " IDENTIFIED BY '" + kPassword + "'"))
                << admin_->LastError;
            // wexa need not exist yet; the grant on wexa.* lets the product create the database
            // itself during /setup.
            ASSERT_TRUE(admin_->ExecSQL("GRANT ALL ON wexa.* TO " + account));
        }
    }
    void TearDown() override {
        // admin_ is null when SetUp failed before or while connecting, and then no cleanup SQL is
        // sent; failures of the drops themselves are ignored.
        if (admin_) {
            admin_->ExecSQL("DROP DATABASE IF EXISTS wexa");
            for (const char* host : {"%", "localhost"})
                admin_->ExecSQL("DROP USER IF EXISTS '" + user_ + "'@'" + host + "'");
        }
        // The session is released before UnloadClientLibrary, so it is not closed after the
        // library it was opened with has gone.
        admin_.reset();
        UnloadClientLibrary();
        // Global state a test may have set is reset so the next test starts from defaults.
        SetPayloadSourceFile("");
        ActiveStepList().Clear();
    }

    // Returns a connected session, or null after recording a non-fatal failure that carries the
    // server's error text.
    std::unique_ptr<tmySql_database> Session(const std::string& user, const std::string& password) {
        auto session = std::make_unique<tmySql_database>();
        session->Host = server_->host;
        session->Port = server_->port;
        session->User = user;
        session->Password = password;
        session->ShowErrors = false;
        if (!session->Connect()) {
            ADD_FAILURE() << session->LastError;
            return nullptr;
        }
        return session;
    }

    // Collects the first column of the result, each value followed by the separator: the four
    // tables of /setup come back as "adressen;korrespondenz;nachrichten;termine;".
    std::string Query(const std::string& statement) {
        const auto query = admin_->NewQuery();
        return query->CollectColumn(statement, ";");
    }

    // The product as the "Teil 2" button starts it, without its window.
    int RunProduct(const std::string& mode) {
        // Waits at most 60 seconds for the exit code; the tests expect 0 for success and 1 for a
        // failed run.
        return test::WaitForExit(
            test::StartProgram(choices_.programDir + "Tavo", {mode, "/silent", "/L"}), 60s);
    }

    test::TempRoot root_;
    std::optional<test::DbServerInfo> server_;
    std::unique_ptr<tmySql_database> admin_;
    std::string user_;
    InstallChoices choices_;
};

TEST_F(ProductSetup, CreatesItsDatabaseWithTheInstalledLoginAndRepairsIt) {
    // An empty path means the setup file could not be made, and InstallProgram would have nothing
    // to install from.
    ASSERT_FALSE(test::MakeProgramSetupFile(root_.At("media")).empty());
    choices_.programDir = root_.At("opt/Zelvo/");
    fs::create_directories(choices_.programDir);
    choices_.login = {server_->host, server_->port, user_, kPassword};
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    // P refers to choices_.programDir, which ends in a separator, so file names are appended
    // directly.
    const std::string& P = choices_.programDir;

    // On failure the product's whole log is printed to show why.
    ASSERT_EQ(RunProduct("/setup"), 0) << test::ReadFile(P + "Tavo.log");
    EXPECT_EQ(Query("SELECT table_name FROM information_schema.tables WHERE "
                    "table_schema = 'wexa' AND engine = 'MyISAM' ORDER BY table_name"),
              "adressen;korrespondenz;nachrichten;termine;");
    // Real table files, as the uninstaller's data patterns expect them.
    const std::string dataDir = Query("SELECT @@datadir");
    ASSERT_FALSE(dataDir.empty());
    // @@datadir ends in a separator; dropping the last character turns "/var/lib/mysql/" into
    // "/var/lib/mysql" before the path is joined.
    const std::string folder = dataDir.substr(0, dataDir.size() - 1);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "wexa" / "adressen.MYD"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "wexa" / "adressen.MYI"));
    // The client library came from the setup copy beside the program.
    EXPECT_TRUE(fs::exists(P + "libmysql.so"));

    EXPECT_EQ(RunProduct("/repair"), 0) << test::ReadFile(P + "Tavo.log");
    std::string log = test::ReadFile(P + "Tavo.log");
    // The log is read whole here, so it holds both the /setup line and the /repair line.
    EXPECT_NE(log.find("mit 4 Tabellen eingerichtet"), std::string::npos) << log;
    EXPECT_NE(log.find("geprüft, 0 Tabellen repariert"), std::string::npos) << log;

    // The password given at install must never appear in the product's log.
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    TInstallList list;
    DatabaseLogin wrong = choices_.login;
    wrong.password = "falsch";
    // Saving a wrong password over the installed login makes the next /setup fail to connect, exit
    // with 1 and log the connection error.
    ASSERT_TRUE(SaveLoginData(P, wrong, list));
    EXPECT_EQ(RunProduct("/setup"), 1);
    EXPECT_NE(test::ReadFile(P + "Tavo.log").find("Fehler: Keine Verbindung zum Datenbankserver"),
              std::string::npos);
}

// "/repair" against damaged table files: what the server can restore is restored, and a
// repair that lost records is a failure that names the counts.
TEST_F(ProductSetup, RepairRestoresWhatItCanAndReportsWhatWasLost) {
    ASSERT_FALSE(test::MakeProgramSetupFile(root_.At("media")).empty());
    choices_.programDir = root_.At("opt/Zelvo/");
    fs::create_directories(choices_.programDir);
    choices_.login = {server_->host, server_->port, user_, kPassword};
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    const std::string& P = choices_.programDir;
    ASSERT_EQ(RunProduct("/setup"), 0) << test::ReadFile(P + "Tavo.log");
    const std::string dataDir = Query("SELECT @@datadir");
    ASSERT_FALSE(dataDir.empty());
    const fs::path table = fs::path(dataDir.substr(0, dataDir.size() - 1)) / "wexa" / "adressen";
    // 250 rows, so the data-loss case can expect "von 250 Datensätzen" and the server's "Number of
    // rows changed from 250 to N".
    constexpr int kRows = 250;
    std::string rows;
    for (int i = 0; i < kRows; ++i)
        rows += std::string(i ? "," : "") + "('Firma " + std::to_string(i) +
                "', 'Name', 'Vorname', 'Strasse 1', '12345', 'Ort')";

    const struct {
        const char* damage;
        std::function<void()> harm;
        int status;
        // For the cut data file, the count after repair is only checked to be below 250.
        int rowsAfter;  // -1: fewer than before
        const char* text;
    } cases[] = {
        {"index file truncated", [&] { fs::resize_file(table.string() + ".MYI", 100); }, 0, kRows,
         "geprüft, 1 Tabelle repariert."},
        {"index file deleted", [&] { fs::remove(table.string() + ".MYI"); }, 0, kRows,
         "geprüft, 1 Tabelle repariert."},
        {"half the data file cut off",
         [&] {
             // Cutting the data file in half removes records that no repair can restore, so this
             // case expects status 1.
             fs::resize_file(table.string() + ".MYD", fs::file_size(table.string() + ".MYD") / 2);
         },
         1, -1, "von 250 Datensätzen sind verloren."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        // Each case starts again from the same 250 rows, because the previous case's damage and
        // repair changed the table.
        ASSERT_TRUE(admin_->ExecSQL("TRUNCATE TABLE wexa.adressen")) << admin_->LastError;
        ASSERT_TRUE(
            admin_->ExecSQL("INSERT INTO wexa.adressen (firma, name, vorname, strasse, "
                            "plz, ort) VALUES " +
                            rows))
            << admin_->LastError;
        // FLUSH TABLES makes the server write out and close the table files, so the damage done on
        // disk next is what the repair meets.
        ASSERT_TRUE(admin_->ExecSQL("FLUSH TABLES"));
        c.harm();
        // The log grows over all runs; only the part written by this /repair run is checked.
        const size_t logStart = test::ReadFile(P + "Tavo.log").size();
        EXPECT_EQ(RunProduct("/repair"), c.status);
        const std::string log = test::ReadFile(P + "Tavo.log").substr(logStart);
        EXPECT_NE(log.find(c.text), std::string::npos) << log;
        const int after = std::stoi(Query("SELECT COUNT(*) FROM wexa.adressen"));
        if (c.rowsAfter < 0) {
            EXPECT_LT(after, kRows);
            // The server's own words on the loss reach the log as well.
            EXPECT_NE(log.find("Number of rows changed from 250 to " + std::to_string(after)),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(after, c.rowsAfter);
        }
        // With a count of one the log must use the singular "1 Tabelle", never "1 Tabellen".
        EXPECT_EQ(log.find("1 Tabellen"), std::string::npos) << log;
    }
}

// "/repair" on the table an administrator converted to InnoDB, damaged on disk while its
// server was down: a damaged secondary index is made again from the records, all of them
// back; a damaged primary index holds the records themselves, and the repair fails, saying
// so.
TEST(ProductRepairInnoDb, RebuildsADamagedIndexAndFailsWhereTheRecordsAreGone) {
    // The same global setup as the fixture, but with a private server, because this test stops it
    // and damages its files.
    test::ResetFoundationState();
    test::UseSetupIdentity();
    SetupState = {};
    SetupState.shortName = "Tavo";
    SetupState.longName = "Zelvo Verbindomat";
    SetupState.setupVersion = "2026.12 Build 1";
    test::PrivateDbServer server;  // one of its own: the test stops and damages it
    ASSERT_TRUE(server.info()) << "needs the ctest fixture tavo_db_server (TAVO_TEST_DB_ENV)";
    ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);
    // Each call opens a new root session, since the server is restarted in every case and earlier
    // connections do not survive that.
    const auto admin = [&server] {
        auto session = std::make_unique<tmySql_database>();
        session->Host = server.info()->host;
        session->Port = server.info()->port;
        session->User = "root";
        session->ShowErrors = false;
        EXPECT_TRUE(session->Connect()) << session->LastError;
        return session;
    };
    // With an empty separator a one-row result comes back as its bare value, e.g. "3000"; the
    // unreadable-table case expects "".
    const auto value = [&admin](const std::string& statement) {
        return admin()->NewQuery()->CollectColumn(statement, "");
    };
    ASSERT_TRUE(admin()->ExecSQL("CREATE USER 'tavo'@'%' IDENTIFIED BY 'Geheim_12'"));
    ASSERT_TRUE(admin()->ExecSQL("GRANT ALL PRIVILEGES ON wexa.* TO 'tavo'@'%'"));

    test::TempRoot root;
    ASSERT_FALSE(test::MakeProgramSetupFile(root.At("media")).empty());
    InstallChoices choices;
    choices.programDir = root.At("opt/Zelvo/");
    fs::create_directories(choices.programDir);
    choices.login = {server.info()->host, server.info()->port, "tavo", "Geheim_12"};
    choices.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices));
    const std::string& P = choices.programDir;
    const auto product = [&P](const char* mode) {
        return test::WaitForExit(test::StartProgram(P + "Tavo", {mode, "/silent", "/L"}), 60s);
    };
    ASSERT_EQ(product("/setup"), 0) << test::ReadFile(P + "Tavo.log");

    // Inserted in six statements of 500 rows each.
    constexpr int kRows = 3000;
    const struct {
        const char* index;
        int status;
        std::vector<std::string> texts;
        int rowsAfter;  // -1: the table stays unreadable
    } cases[] = {
        {"ort_idx",
         0,
         {"geprüft, 1 Tabelle repariert.",
          "Tabelle adressen: 3000 Datensätze vor, 3000 nach der Reparatur"},
         kRows},
        {"PRIMARY",
         1,
         {"geprüft, 0 Tabellen repariert.", "Tabelle adressen nicht repariert: "},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        {
            // The session lives only inside this block, so it is closed before the server is
            // stopped.
            const auto db = admin();
            // Each case starts from a fresh table made by /setup, then converted to InnoDB with
            // the secondary index ort_idx on ort.
            ASSERT_TRUE(db->ExecSQL("DROP TABLE IF EXISTS wexa.adressen"));
            ASSERT_EQ(product("/setup"), 0) << test::ReadFile(P + "Tavo.log");
            ASSERT_TRUE(
                db->ExecSQL("ALTER TABLE wexa.adressen ENGINE=InnoDB, ADD INDEX ort_idx (ort)"))
                << db->LastError;
            for (int block = 0; block < kRows / 500; ++block) {
                std::string rows;
                for (int i = 0; i < 500; ++i)
                    rows += std::string(i ? "," : "") + "('Firma', 'Ort " +
                            std::to_string(block * 500 + i) + "')";
                ASSERT_TRUE(db->ExecSQL("INSERT INTO wexa.adressen (firma, ort) VALUES " + rows))
                    << db->LastError;
            }
        }
        // The chosen index's root page number in the table's .ibd file; with the page size it
        // gives a byte offset, e.g. page 4 at 16384 bytes gives 65536, plus 200 gives 65736.
        const std::string page = value(
            "SELECT i.PAGE_NO FROM information_schema.INNODB_SYS_INDEXES i JOIN "
            "information_schema.INNODB_SYS_TABLES t ON i.TABLE_ID = t.TABLE_ID WHERE "
            "t.NAME = 'wexa/adressen' AND i.NAME = '" +
            std::string(c.index) + "'");
        const std::string pageSize = value("SELECT @@innodb_page_size");
        ASSERT_FALSE(page.empty());
        ASSERT_FALSE(pageSize.empty());
        // Bytes of the index's root page turned over on disk, as a failing disk does.
        server.Stop();
        {
            const std::string file = server.DataFolder() + "wexa/adressen.ibd";
            // O_NOFOLLOW makes the open fail if the table file is a symlink.
            const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            ASSERT_GE(fd, 0) << file;
            const off_t at = std::stoll(page) * std::stoll(pageSize) + 200;
            char bytes[64];
            ASSERT_EQ(::pread(fd, bytes, sizeof bytes, at), static_cast<ssize_t>(sizeof bytes));
            // Each of the 64 bytes is inverted bit by bit, so every byte read back differs from
            // what the server wrote.
            for (char& b : bytes) b = static_cast<char>(~b);
            ASSERT_EQ(::pwrite(fd, bytes, sizeof bytes, at), static_cast<ssize_t>(sizeof bytes));
            ::close(fd);
        }
        // The server must run again before /repair can connect to it.
        ASSERT_TRUE(server.Restart());

        const size_t logStart = test::ReadFile(P + "Tavo.log").size();
        EXPECT_EQ(product("/repair"), c.status);
        const std::string log = test::ReadFile(P + "Tavo.log").substr(logStart);
        for (const std::string& text : c.texts)
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        if (c.rowsAfter >= 0) {
            // FORCE INDEX reads the count through ort_idx itself, so a rebuilt index must hold all
            // 3000 rows, as the table does.
            EXPECT_EQ(value("SELECT COUNT(*) FROM wexa.adressen FORCE INDEX (ort_idx) WHERE ort "
                            "LIKE 'Ort %'"),
                      std::to_string(c.rowsAfter));
            EXPECT_EQ(value("SELECT COUNT(*) FROM wexa.adressen"), std::to_string(c.rowsAfter));
        } else {
            // After a damaged primary index the table stays unreadable and the count query yields
            // no value.
            EXPECT_EQ(value("SELECT COUNT(*) FROM wexa.adressen"), "");
        }
    }
    // The same global state the fixture's TearDown resets, reset here for later tests.
    UnloadClientLibrary();
    SetPayloadSourceFile("");
    ActiveStepList().Clear();
}

}  // namespace
}  // namespace tavo
