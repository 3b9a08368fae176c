// SecureServer against a server that is not the service's: it must not touch it, although
// its socket lies where the service's would.
#include "install/server/secure_server.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/client_library.h"
#include "db/mysql_database.h"
#include "foundation/app_info.h"
#include "platform/service_manager.h"
#include "setup/step_list.h"
#include "tests/support/db_server.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/service_cleanup.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

// Registers the service and starts it with a program of its own: the service runs, but its
// process is not the server.
void RunServiceElsewhere() {
    int error = 0;
    const auto manager = platform::OpenServiceManager(error);
    ASSERT_TRUE(manager) << error;
    platform::ServiceConfig config;
    config.name = "MySQL5";
    config.displayName = "MySQL5";
    config.commandLine = "/bin/sleep 600";
    ASSERT_EQ(manager->Install(config), 0);
    ASSERT_EQ(manager->Start("MySQL5", {}), 0);
    pid_t pid = 0;
    ASSERT_EQ(manager->ProcessId("MySQL5", pid), 0);
    ASSERT_GT(pid, 0);
}

TEST(SecureServer, NeverSetsThePasswordOfAServerTheServiceDoesNotRun) {
    ::setenv("TAVO_SERVICE_TIME_SCALE", "0.01", 1);  // the connection waits
    test::ResetFoundationState();
    AppInfo.SqlLogEnabled = true;
    test::PrivateDbServer privateServer;  // one of its own: a fault would give its root a password
    const auto& server = privateServer.info();
    ASSERT_TRUE(server) << "needs the ctest fixture tavo_db_server (TAVO_TEST_DB_ENV)";
    ASSERT_EQ(LoadClientLibrary(CARRIED_CLIENT_LIBRARY), ClientLibraryStateCode::Ready);
    for (const bool serviceRuns : {false, true}) {
        SCOPED_TRACE(serviceRuns ? "the service runs another program" : "no service");
        test::TempRoot root;
        test::ServiceCleanup cleanup;
        if (serviceRuns) RunServiceElsewhere();
        ActiveStepList().Clear();
        {
            test::ScriptedPrompts prompts;
            const std::string folder = server->socket.substr(0, server->socket.rfind('/') + 1);
            test::ExpectedPrompt notice(
                "Über " + folder + "mysqld.sock antwortet nicht der Datenbankdienst MySQL5.", 0);
            prompts.Expect(notice);
            test::ExpectedPrompt again("Datenbankverbindung erneut prüfen?", 1);
            again.buttons = std::vector<std::string>{"&Ja, bitte", "Nein, danke"};
            again.picture = bi_Server;
            prompts.Expect(again);
            // Its socket lies where the service's would: only the process behind it differs.
            EXPECT_EQ(
                SecureServer({"127.0.0.1", server->port, "Geheim_12", "MySQL5", folder, false, ""}),
                SecureResult::Unreached);
        }
        // Three attempts, each refused before it reached the server, and nothing else.
        std::vector<std::string> captions;
        for (const auto& line : ActiveStepList().Lines()) captions.push_back(line.caption);
        EXPECT_EQ(captions, std::vector<std::string>{
                                "Datenbankverbindung prüfen -> Fehler -> Fehler -> Fehler"});
        EXPECT_EQ(ActiveStepList().Lines().back().state, kStepError);

        // root of that server still has no password.
        tmySql_database session;
        session.Host = server->host;
        session.Port = server->port;
        session.User = "root";
        session.ShowErrors = false;
        EXPECT_TRUE(session.Connect()) << session.LastError;
        session.Disconnect();
    }
    ActiveStepList().Clear();
    UnloadClientLibrary();
}

}  // namespace
}  // namespace tavo
