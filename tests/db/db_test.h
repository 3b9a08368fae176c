#pragma once

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "db/my_table.h"
#include "db/mysql_database.h"
#include "foundation/app_info.h"
#include "tests/support/db_server.h"
#include "tests/support/temp_root.h"

namespace tavo::test {

// Tests against the fixture's server with the carried client library; each test gets a
// database of its own (dropped at the end) so that tests may run side by side.
class DbTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetFoundationState();
        AppInfo.SqlLogEnabled = true;
        AppInfo.LogBuffer.emplace();
        server_ = FixtureDbServer();
        ASSERT_TRUE(server_) << "needs the ctest fixture tavo_db_server (TAVO_TEST_DB_ENV)";
        ASSERT_EQ(LoadClientLibrary(CARRIED_CLIENT_LIBRARY), ClientLibraryStateCode::Ready);
        database_ = "tavo_test_" + std::to_string(::getpid());
    }

    void TearDown() override {
        if (createdDatabase_) {
            auto session = Session();
            if (session) session->ExecSQL("DROP DATABASE IF EXISTS " + database_);
        }
        UnloadClientLibrary();
    }

    // A session of root to the fixture's server, connected unless told otherwise; errors
    // are not shown (tests that look at the notices switch them on).
    std::unique_ptr<tmySql_database> Session(bool connect = true) {
        auto session = std::make_unique<tmySql_database>();
        session->Host = server_->host;
        session->Port = server_->port;
        session->User = "root";
        session->ShowErrors = false;
        if (connect) {
            EXPECT_TRUE(session->Connect()) << session->LastError;
        }
        return session;
    }

    // The test's own database, created and selected on the session.
    void UseOwnDatabase(tSQL_database& session) {
        createdDatabase_ = true;
        ASSERT_TRUE(session.CreateDatabase(database_)) << session.LastError;
        ASSERT_TRUE(session.UseDatabase(database_)) << session.LastError;
    }

    static std::string LogText() { return AppInfo.LogBuffer.value_or(""); }

    std::optional<DbServerInfo> server_;
    std::string database_;
    bool createdDatabase_ = false;
};

}  // namespace tavo::test
