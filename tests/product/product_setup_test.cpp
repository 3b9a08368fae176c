// The installed stand-in product's own second part against the fixture's database server:
// installed by the program installation, started as the "Teil 2" button starts it.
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

constexpr char kPassword[] = "Geheim-Passwort-42";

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
        ASSERT_TRUE(server_) << "needs the ctest fixture tavo_db_server (TAVO_TEST_DB_ENV)";
        ASSERT_EQ(LoadClientLibrary(TAVO_LIBMYSQL), ClientLibraryStateCode::Ready);
        user_ = "tavo_" + std::to_string(::getpid());
        admin_ = Session("root", "");
        ASSERT_TRUE(admin_);
        for (const char* host : {"%", "localhost"}) {
            const std::string account = "'" + user_ + "'@'" + host + "'";
            ASSERT_TRUE(
                admin_->ExecSQL("CREATE USER " + account + " IDENTIFIED BY '" + kPassword + "'"))
                << admin_->LastError;
            ASSERT_TRUE(admin_->ExecSQL("GRANT ALL ON wexa.* TO " + account));
        }
    }
    void TearDown() override {
        if (admin_) {
            admin_->ExecSQL("DROP DATABASE IF EXISTS wexa");
            for (const char* host : {"%", "localhost"})
                admin_->ExecSQL("DROP USER IF EXISTS '" + user_ + "'@'" + host + "'");
        }
        admin_.reset();
        UnloadClientLibrary();
        SetPayloadSourceFile("");
        ActiveStepList().Clear();
    }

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

    std::string Query(const std::string& statement) {
        const auto query = admin_->NewQuery();
        return query->CollectColumn(statement, ";");
    }

    // The product as the "Teil 2" button starts it, without its window.
    int RunProduct(const std::string& mode) {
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
    ASSERT_FALSE(test::MakeProgramSetupFile(root_.At("media")).empty());
    choices_.programDir = root_.At("opt/Zelvo/");
    fs::create_directories(choices_.programDir);
    choices_.login = {server_->host, server_->port, user_, kPassword};
    choices_.options = {false, false, false, false};
    ASSERT_TRUE(InstallProgram(choices_));
    const std::string& P = choices_.programDir;

    ASSERT_EQ(RunProduct("/setup"), 0) << test::ReadFile(P + "Tavo.log");
    EXPECT_EQ(Query("SELECT table_name FROM information_schema.tables WHERE "
                    "table_schema = 'wexa' AND engine = 'MyISAM' ORDER BY table_name"),
              "adressen;korrespondenz;nachrichten;termine;");
    // Real table files, as the uninstaller's data patterns expect them.
    const std::string dataDir = Query("SELECT @@datadir");
    ASSERT_FALSE(dataDir.empty());
    const std::string folder = dataDir.substr(0, dataDir.size() - 1);
    EXPECT_TRUE(fs::exists(fs::path(folder) / "wexa" / "adressen.MYD"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "wexa" / "adressen.MYI"));
    // The client library came from the setup copy beside the program.
    EXPECT_TRUE(fs::exists(P + "libmysql.so"));

    EXPECT_EQ(RunProduct("/repair"), 0) << test::ReadFile(P + "Tavo.log");
    std::string log = test::ReadFile(P + "Tavo.log");
    EXPECT_NE(log.find("mit 4 Tabellen eingerichtet"), std::string::npos) << log;
    EXPECT_NE(log.find("geprüft, 0 Tabellen repariert"), std::string::npos) << log;

    EXPECT_EQ(log.find(kPassword), std::string::npos);
    TInstallList list;
    DatabaseLogin wrong = choices_.login;
    wrong.password = "falsch";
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
    constexpr int kRows = 250;
    std::string rows;
    for (int i = 0; i < kRows; ++i)
        rows += std::string(i ? "," : "") + "('Firma " + std::to_string(i) +
                "', 'Name', 'Vorname', 'Strasse 1', '12345', 'Ort')";

    const struct {
        const char* damage;
        std::function<void()> harm;
        int status;
        int rowsAfter;  // -1: fewer than before
        const char* text;
    } cases[] = {
        {"index file truncated", [&] { fs::resize_file(table.string() + ".MYI", 100); }, 0, kRows,
         "geprüft, 1 Tabelle repariert."},
        {"index file deleted", [&] { fs::remove(table.string() + ".MYI"); }, 0, kRows,
         "geprüft, 1 Tabelle repariert."},
        {"half the data file cut off",
         [&] {
             fs::resize_file(table.string() + ".MYD", fs::file_size(table.string() + ".MYD") / 2);
         },
         1, -1, "von 250 Datensätzen sind verloren."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        ASSERT_TRUE(admin_->ExecSQL("TRUNCATE TABLE wexa.adressen")) << admin_->LastError;
        ASSERT_TRUE(
            admin_->ExecSQL("INSERT INTO wexa.adressen (firma, name, vorname, strasse, "
                            "plz, ort) VALUES " +
                            rows))
            << admin_->LastError;
        ASSERT_TRUE(admin_->ExecSQL("FLUSH TABLES"));
        c.harm();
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
        EXPECT_EQ(log.find("1 Tabellen"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace tavo
