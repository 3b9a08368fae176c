// The session against the fixture's server: connecting, variables, lists, objects.
#include <regex>

#include "db/sql_database.h"
#include "foundation/dialogs.h"
#include "foundation/text.h"
#include "tests/db/db_test.h"
#include "tests/support/scripted_prompts.h"

namespace tavo {
namespace {

using test::ExpectedPrompt;

using test::DbTest;

// The server's count of administrative commands of this connection (a ping is one).
std::int64_t AdminCommands(tSQL_database& session) {
    auto query = session.NewQuery();
    // Gives -1 when the status query fails, so callers can assert on it.
    if (!query->Execute("SHOW SESSION STATUS LIKE 'Com_admin_commands'", false)) return -1;
    // SHOW STATUS returns the name and then the value, so column 1 holds the count.
    return std::stoll(query->ColumnText(1));
}

TEST(DatabaseCreate, MakesTheMySqlSessionWithItsDefaultsAndRefusesOtherTypes) {
    test::ResetFoundationState();
    const auto session = database_create(0);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->IsImplemented());
    EXPECT_EQ(session->DatabaseType, 0);
    EXPECT_EQ(session->Host, "127.0.0.1");
    EXPECT_EQ(session->Port, 3306);
    EXPECT_EQ(session->LogCategory, "SQL");
    EXPECT_TRUE(session->ShowErrors);
    EXPECT_TRUE(session->LogEnabled);
    EXPECT_FALSE(session->UseVariableCache);

    test::ScriptedPrompts prompts;
    // Type 1 makes no session: database_create files an error report instead of asking a question
    // and returns null.
    prompts.ExpectErrorReport({"database_create typ existiert nicht.", {}});
    EXPECT_EQ(database_create(1), nullptr);
    EXPECT_EQ(prompts.Pending(), 0u);
}

TEST_F(DbTest, AnEmptyHostFailsWithoutTouchingTheNetwork) {
    auto session = Session(false);
    // An empty host is refused before the library is asked to connect, so Handle stays null; the
    // library is still loaded first, as the log line shows.
    session->Host = "";
    session->ShowErrors = true;
    test::ScriptedPrompts prompts;
    prompts.Expect("MYsql.connect: Servername fehlt", 0);
    EXPECT_FALSE(session->Connect());
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(session->LastError, "MYsql.connect: Servername fehlt");
    EXPECT_EQ(session->Handle, nullptr);
    EXPECT_NE(LogText().find("[SQL] libmysql.so bereit"), std::string::npos);
}

TEST_F(DbTest, AWrongPasswordGivesTheServersNumberAndTheFormattedMessage) {
    auto session = Session(false);
    session->Password = "Falsch_99";
    {
        test::ScriptedPrompts silent;  // ShowErrors off: any notice fails the test
        EXPECT_FALSE(session->Connect());
    }
    EXPECT_EQ(session->LastErrorNo, 1045);
    EXPECT_EQ(session->Handle, nullptr);
    // The message gives the server's number with a thousands separator, 1045 as 1.045, followed by
    // the server's own text. The rest of that text holds the client address, so it is compared
    // only up to the address.
    const std::string expected =
        "Der Datenbankserver wurde nicht gefunden oder falscher Benutzername.\r\n\r\n"
        "genauer Grund: Fehler 1.045\r\nAccess denied for user 'root'@'";
    EXPECT_EQ(session->LastError.substr(0, expected.size()), expected) << session->LastError;

    session->ShowErrors = true;
    test::ScriptedPrompts prompts;
    ExpectedPrompt notice("genauer Grund: Fehler 1.045", 0);
    notice.textContains = true;
    notice.kind = 0;
    notice.picture = bi_Server_red;
    prompts.Expect(notice);
    EXPECT_FALSE(session->Connect());
    EXPECT_EQ(prompts.Pending(), 0u);

    const std::string log = LogText();
    // The log records only whether a password was set, Ja here and Nein without one, and never the
    // password itself.
    EXPECT_NE(log.find(" User:root Pwd:Ja Compression:no"), std::string::npos) << log;
    EXPECT_EQ(log.find("Falsch_99"), std::string::npos) << log;
}

TEST_F(DbTest, ConnectingLogsTheSessionWithoutItsPassword) {
    auto session = Session();
    ASSERT_NE(session->Handle, nullptr);
    EXPECT_TRUE(session->IsConnected());
    // A connected session reports a positive thread id; without a connection it reports -1.
    EXPECT_GT(session->ThreadId(), 0);
    EXPECT_NE(session->ServerVersion().find("MariaDB"), std::string::npos);
    EXPECT_FALSE(session->ClientInfo().empty());
    EXPECT_NE(session->HostInfo().find("127.0.0.1"), std::string::npos) << session->HostInfo();
    const std::string log = LogText();
    const std::string hostLine = "[SQL] Host: 127.0.0.1:" + std::to_string(server_->port) +
                                 " User:root Pwd:Nein Compression:no";
    EXPECT_NE(log.find(hostLine), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex(R"(\[SQL\] verbunden -  ThreadID:\d+ mysql_thread_safe:(yes|no)\r\n)")))
        << log;
}

TEST_F(DbTest, AnIncompleteLibraryIsNeverLoadedAgainAndSaysSo) {
    {
        test::ScriptedPrompts prompts;
        prompts.Expect("myodbc_remove_escape", 0);
        // The system library lacks one entry, so the load ends Incomplete after one question that
        // names the entry.
        ASSERT_EQ(LoadClientLibrary("libmariadb.so.3"), ClientLibraryStateCode::Incomplete);
    }
    auto session = Session(false);
    // Once the state is Incomplete, Connect does not load LibraryPath again, even though that file
    // is complete. Each attempt fails with the same message and no question.
    session->LibraryPath = CARRIED_CLIENT_LIBRARY;  // would be complete, if it were loaded
    test::ScriptedPrompts silent;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(session->Connect());
        EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::Incomplete);
        EXPECT_TRUE(StartsWith(session->LastError,
                               "libmysql.so-Inkompatiblität festgestellt. Kann zu Problemen "
                               "führen. Client DLL Info: 3."))
            << session->LastError;
    }
}

TEST_F(DbTest, AMissingLibraryIsLoadedOnConnectAndNamedWhenNotFound) {
    // Starting with no library loaded, Connect loads LibraryPath itself. A path that does not
    // exist gives the short file message, and the next Connect with a good path loads the library
    // and connects.
    UnloadClientLibrary();
    auto session = Session(false);
    session->LibraryPath = "/nonexistent/libmysql.so";
    EXPECT_FALSE(session->Connect());
    EXPECT_EQ(session->LastError, "Datei libmysql.so nicht gefunden");
    session->LibraryPath = CARRIED_CLIENT_LIBRARY;
    EXPECT_TRUE(session->Connect()) << session->LastError;
    EXPECT_EQ(ClientLibraryState(), ClientLibraryStateCode::Ready);
}

TEST_F(DbTest, TwoPingsWithinTwoSecondsAskTheServerOnce) {
    auto session = Session();
    const std::int64_t before = AdminCommands(*session);
    ASSERT_GE(before, 0);
    // LastPingTime is a date-time counted in days, and -1.0 lies far in the past. So the first
    // Ping asks the server, the second, within two seconds, is answered from the cache, and
    // Com_admin_commands rises by one.
    session->LastPingTime = -1.0;  // the cache of Connect's ping has run out
    EXPECT_TRUE(session->Ping());
    EXPECT_TRUE(session->Ping());
    EXPECT_TRUE(session->IsConnected());
    EXPECT_EQ(AdminCommands(*session), before + 1);
    // 3.0 / 86400 is three seconds in days; moving the last ping back by that puts it outside the
    // two-second window, so the server is asked again.
    session->LastPingTime -= 3.0 / 86400;  // three seconds later
    EXPECT_TRUE(session->Ping());
    EXPECT_EQ(AdminCommands(*session), before + 2);
}

TEST_F(DbTest, SetVariableQuotesEverythingButDigits) {
    auto session = Session();
    // The name appears lower-cased in the log. Only values made solely of digits stay unquoted, so
    // -5 is quoted. An empty value is refused, and @foo keeps -5.
    const struct {
        const char* name;
        const char* value;
        bool ok;
        const char* logged;
        const char* read;
    } cases[] = {
        {"@Foo", "abc", true, "Globale Variable setzen:@foo=\"abc\" ->Ja", "abc"},
        {"@foo", "123", true, "Globale Variable setzen:@foo=123 ->Ja", "123"},
        {"@foo", "-5", true, "Globale Variable setzen:@foo=\"-5\" ->Ja", "-5"},
        {"@foo", "", false, "Globale Variable setzen:@foo= ->Nein", "-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session->SetVariable(c.name, c.value), c.ok) << c.name << "=" << c.value;
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.logged;
        auto query = session->NewQuery();
        ASSERT_TRUE(query->Execute("SELECT @foo", false));
        EXPECT_EQ(query->ColumnText(0), c.read);
    }
}

TEST_F(DbTest, VariablesComeFromTheCacheOnceItIsOn) {
    auto session = Session();
    const std::string packet = session->GetVariable("MAX_ALLOWED_PACKET");
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ(session->MaxAllowedPacket(), std::stoll(packet));

    // With the cache on, names are stored in lower case, so both spellings give the same value,
    // and SetVariable updates the cached value as well.
    session->SetVariableCache(true);
    EXPECT_EQ(session->GetVariable("wait_timeout"), session->GetVariable("Wait_Timeout"));
    EXPECT_FALSE(session->VariableCache.empty());
    EXPECT_EQ(session->VariableCache.front().first,
              LowerCase(session->VariableCache.front().first));
    ASSERT_TRUE(session->SetVariable("wait_timeout", "1234"));
    EXPECT_EQ(session->GetVariable("wait_timeout"), "1234");
    // The cache answers; the server's own value agrees.
    session->SetVariableCache(false);
    EXPECT_EQ(session->GetVariable("wait_timeout"), "1234");
    // An unknown variable gives an empty text, not a failure.
    EXPECT_EQ(session->GetVariable("no_such_variable"), "");
}

TEST_F(DbTest, DatabasesAreFoundWithoutRegardToCase) {
    auto session = Session();
    UseOwnDatabase(*session);
    // ListDatabases ends every name with ";".
    EXPECT_NE(session->ListDatabases().find(database_ + ";"), std::string::npos);
    EXPECT_TRUE(session->DatabaseExists(UpperCase(database_)));
    EXPECT_TRUE(session->DatabaseExists("MySQL"));
    EXPECT_FALSE(session->DatabaseExists("tavo_missing"));
    // Only whole names match: the first six characters, tavo_t, name no database.
    EXPECT_FALSE(session->DatabaseExists(database_.substr(0, 6)));  // whole names only
    // UseDatabase records the selected name in CurrentDatabase.
    EXPECT_EQ(session->CurrentDatabase, database_);
}

TEST_F(DbTest, ListTablesKeepsItsCacheUntilTheNextConnect) {
    auto session = Session();
    UseOwnDatabase(*session);
    ASSERT_TRUE(session->ExecSQL("CREATE TABLE t1 (id INT)"));
    EXPECT_EQ(session->ListTables(false), "t1;");
    ASSERT_TRUE(session->ExecSQL("CREATE TABLE t2 (id INT)"));
    // true reads the cache filled by the previous call, so t2 is not listed yet; false asks the
    // server and refills the cache.
    EXPECT_EQ(session->ListTables(true), "t1;");  // from the cache
    EXPECT_EQ(session->ListTables(false), "t1;t2;");
    ASSERT_TRUE(session->ExecSQL("CREATE TABLE t3 (id INT)"));
    // Connecting again empties the table cache, so the list after the database is selected again
    // is read fresh and includes t3.
    ASSERT_TRUE(session->Connect());
    EXPECT_TRUE(session->TableListCache.empty());
    ASSERT_TRUE(session->UseDatabase(database_));
    EXPECT_EQ(session->ListTables(true), "t1;t2;t3;");
}

TEST_F(DbTest, OpenTableCleansTheNameAndRefusesWhatIsLeftEmpty) {
    auto session = Session();
    // 12_abc is cleaned to abc, and the table is handed back without being registered with the
    // session.
    const auto table = session->OpenTable("12_abc");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->TableName, "abc");
    EXPECT_FALSE(table->Registered);

    session->ShowErrors = true;
    test::ScriptedPrompts prompts;
    ExpectedPrompt notice("Tabellenname ungültig: !!", 0);
    notice.picture = bi_Server_red;
    prompts.Expect(notice);
    // !! leaves nothing after cleaning, so no table is made; the notice and LastError quote the
    // name as it was given.
    EXPECT_EQ(session->OpenTable("!!"), nullptr);
    EXPECT_EQ(prompts.Pending(), 0u);
    EXPECT_EQ(session->LastError, "Tabellenname ungültig: !!");
}

TEST_F(DbTest, TransactionsCommitAndRollBack) {
    auto session = Session();
    UseOwnDatabase(*session);
    ASSERT_TRUE(session->ExecSQL("CREATE TABLE t (id INT) ENGINE=InnoDB"));
    // Counts the rows with a fresh query each time; "?" marks a failed count so that it can never
    // match a number.
    auto count = [&] {
        auto query = session->NewQuery();
        return query->Execute("SELECT COUNT(*) FROM t", false) ? query->ColumnText(0) : "?";
    };
    ASSERT_TRUE(session->StartTransaction());
    ASSERT_TRUE(session->ExecSQL("INSERT INTO t VALUES (1)"));
    // After the rollback the inserted 1 is gone and the count is 0; after the commit the inserted
    // 2 stays and the count is 1.
    ASSERT_TRUE(session->Rollback());
    EXPECT_EQ(count(), "0");
    ASSERT_TRUE(session->StartTransaction());
    ASSERT_TRUE(session->ExecSQL("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(session->Commit());
    EXPECT_EQ(count(), "1");
}

TEST_F(DbTest, RightsReadsTheFirstGrant) {
    auto root = Session();
    // root's first grant reads as ALL. The new user's grant lists SELECT, INSERT, which comes back
    // as SELECT,INSERT without the space.
    EXPECT_EQ(root->Rights(), "ALL");
    const std::string user = "tavo_u" + std::to_string(::getpid());
    ASSERT_TRUE(root->ExecSQL("CREATE USER '" + user + "'@'127.0.0.1'"));
    ASSERT_TRUE(root->ExecSQL("GRANT SELECT, INSERT ON *.* TO '" + user + "'@'127.0.0.1'"));
    auto session = Session(false);
    session->User = user;
    EXPECT_TRUE(session->Connect()) << session->LastError;
    EXPECT_EQ(session->Rights(), "SELECT,INSERT");
    root->ExecSQL("DROP USER '" + user + "'@'127.0.0.1'");
}

TEST_F(DbTest, PartitioningIsReadFromThePluginList) {
    auto session = Session();
    auto query = session->NewQuery();
    ASSERT_TRUE(
        query->Execute("SELECT PLUGIN_STATUS FROM information_schema.PLUGINS WHERE "
                       "PLUGIN_NAME='partition'",
                       true));
    // The expected value comes straight from information_schema; no row, or any status other than
    // active, means partitioning is off.
    const bool active = !query->Eof() && LowerCase(query->ColumnText(0)) == "active";
    EXPECT_EQ(session->PartitioningActive(), active);
}

TEST_F(DbTest, RegisteredObjectsBelongToTheSession) {
    auto session = Session();
    // RegisterObject takes ownership and returns the raw pointer. FreeObject frees a registered
    // object, and UnregisterObject hands ownership back and clears Registered.
    tmyQuery* const kept = session->RegisterObject(session->NewQuery());
    tmyQuery* const freed = session->RegisterObject(session->NewQuery());
    ASSERT_EQ(session->Objects().size(), 2u);
    EXPECT_TRUE(kept->Registered);
    ASSERT_TRUE(kept->Execute("SELECT 1 UNION SELECT 2", false));
    session->FreeObject(freed);
    ASSERT_EQ(session->Objects().size(), 1u);
    std::unique_ptr<tMyTable> back = session->UnregisterObject(kept);
    ASSERT_EQ(back.get(), kept);
    EXPECT_FALSE(back->Registered);
    EXPECT_TRUE(session->Objects().empty());
    // Registered again with its result still open, the query is closed and freed when the session
    // is destroyed, and the session also disconnects and logs that.
    session->RegisterObject(std::move(back));
    // The session goes with a query still open on its result; it closes and frees it.
    session.reset();
    EXPECT_NE(LogText().find("[SQL] disconnect"), std::string::npos);
}

TEST_F(DbTest, EscapeValueQuotesForALiteral) {
    // Quote, double quote, backslash and newline are each escaped with a backslash; the second
    // call gives the same text with no library loaded.
    EXPECT_EQ(EscapeValue("it's \"x\"\\\n"), "it\\'s \\\"x\\\"\\\\\\n");
    UnloadClientLibrary();
    EXPECT_EQ(EscapeValue("it's \"x\"\\\n"), "it\\'s \\\"x\\\"\\\\\\n");
}

TEST_F(DbTest, TheSessionsOwnLogFileTakesItsLines) {
    const test::TempRoot root;
    auto session = Session(false);
    // With LogFile set, the session's lines go to that file instead of the shared log buffer; with
    // LogEnabled off, Disconnect writes nothing there.
    session->LogFile = root.At("sql.log");
    ASSERT_TRUE(session->Connect());
    const std::string text = test::ReadFile(root.At("sql.log"));
    EXPECT_NE(text.find(" [SQL] libmysql.so bereit\r\n"), std::string::npos) << text;
    EXPECT_EQ(LogText().find("bereit"), std::string::npos);
    session->LogEnabled = false;
    session->Disconnect();
    EXPECT_EQ(test::ReadFile(root.At("sql.log")).find("disconnect"), std::string::npos);
}

}  // namespace
}  // namespace tavo
