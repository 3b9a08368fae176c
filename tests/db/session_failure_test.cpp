// Failed statements, lost connections, silent servers and sessions without one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "db/mysql_tables.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/process_messages.h"
#include "foundation/text.h"
#include "platform/unique_fd.h"
#include "tests/db/db_test.h"
#include "tests/support/scripted_prompts.h"

namespace tavo {
namespace {

using test::ExpectedPrompt;

using test::DbTest;
using Clock = std::chrono::steady_clock;

// A loopback server that takes every connection (the kernel completes it) and never says a
// word: the client waits for the greeting that does not come.
class SilentServer {
  public:
    // Binds to port 0 on loopback so that the kernel picks a free port, then reads it back with
    // getsockname; if any step fails, port_ stays 0, which the test asserts against. Nothing ever
    // calls accept.
    SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&a), size) == 0 &&
            ::listen(fd_.get(), 8) == 0 &&
            ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&a), &size) == 0)
            port_ = ntohs(a.sin_port);
    }
    int port() const { return port_; }

  private:
    platform::UniqueFd fd_;
    int port_ = 0;
};

// Counts the rounds of message processing while it lives.
class CountedMessageRounds {
  public:
    // Installs a hook that counts each round and keeps the earlier hook for the destructor to put
    // back; copying is deleted so that the earlier hook is restored by a single object.
    CountedMessageRounds() : old_(SetProcessMessagesHook([this] { ++rounds; })) {}
    ~CountedMessageRounds() { SetProcessMessagesHook(old_); }
    CountedMessageRounds(const CountedMessageRounds&) = delete;
    CountedMessageRounds& operator=(const CountedMessageRounds&) = delete;
    int rounds = 0;

  private:
    std::function<void()> old_;
};

TEST_F(DbTest, ASilentServerEndsTheConnectAfterTheTimeOutWhileMessagesRun) {
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    auto session = Session(false);
    session->Port = silent.port();
    // All three timeouts are 2 seconds, so the failed connect must take at least 1.5 s and well
    // under 10 s.
    session->ConnectTimeout = 2;
    session->ReadTimeout = 2;
    session->WriteTimeout = 2;
    const CountedMessageRounds messages;
    const auto start = Clock::now();
    EXPECT_FALSE(session->Connect());
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_FALSE(session->Connected);
    EXPECT_NE(session->LastErrorNo, 0);
    EXPECT_NE(session->LastError, "") << "the library's reason";
    // The window's messages ran all the while the connect waited.
    EXPECT_GT(messages.rounds, 20);
}

TEST_F(DbTest, AStatementWhoseAnswerTakesLongerThanTheReadTimeOutFails) {
    auto session = Session(false);
    // With a read timeout of 1 second, the 8-second sleep must fail, and the check only needs it
    // to fail well before the sleep would end.
    session->ReadTimeout = 1;
    ASSERT_TRUE(session->Connect()) << session->LastError;
    const auto start = Clock::now();
    EXPECT_FALSE(session->ExecSQL("DO SLEEP(8)"));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
    EXPECT_NE(session->LastErrorNo, 0);
}

TEST_F(DbTest, AFailedStatementIsKeptShortenedAndLogged) {
    auto session = Session();
    // 1500 characters in all, longer than LastStatement keeps: it holds the first 997 and appends
    // "...", 1000 characters.
    const std::string statement = "SELEKT " + std::string(1493, 'x');
    ASSERT_EQ(statement.size(), 1500u);
    EXPECT_FALSE(session->ExecSQL(statement));
    EXPECT_EQ(session->LastErrorNo, 1064);
    EXPECT_EQ(session->LastStatement, statement.substr(0, 997) + "...");
    EXPECT_NE(session->LastError.find(" ThreadID:" + std::to_string(session->ThreadId())),
              std::string::npos)
        << session->LastError;
    EXPECT_GT(session->LastErrorTime, 0);
    // The log writes the error number with a thousands separator, 1064 as 1.064.
    EXPECT_NE(LogText().find("[SQL] error:1.064 You have an error in your SQL syntax"),
              std::string::npos);
    // The next good statement clears the error, the statement stays.
    EXPECT_TRUE(session->ExecSQL("DO 1"));
    // The good statement clears the error number and text, but LastStatement is not replaced, so
    // it still holds the shortened failing statement.
    EXPECT_EQ(session->LastErrorNo, 0);
    EXPECT_EQ(session->LastError, "");
    EXPECT_EQ(session->LastStatement.size(), 1000u);
}

// A session that never connected hands nothing to the library and fails every operation.
TEST_F(DbTest, WithoutAConnectionEveryOperationFailsCleanly) {
    // The query is made before anything runs. Both the session and the query fail with number 2006
    // and a fixed text, and counts that have no result report -1 rather than 0.
    auto session = Session(false);
    auto query = session->NewQuery();
    test::ScriptedPrompts silent;
    EXPECT_FALSE(session->ExecSQL("SELECT 1"));
    EXPECT_EQ(session->LastErrorNo, 2006);
    EXPECT_EQ(session->LastError, "Keine Verbindung zum Datenbankserver");
    EXPECT_FALSE(query->Execute("SELECT 1", true));
    EXPECT_EQ(query->LastError, "Keine Verbindung zum Datenbankserver");
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->RowCount(), -1);
    EXPECT_EQ(query->ChangedRows(), -1);
    EXPECT_FALSE(session->Ping());
    EXPECT_FALSE(session->IsConnected());
    EXPECT_EQ(session->ThreadId(), -1);
    EXPECT_EQ(session->HostInfo(), "");
    EXPECT_EQ(session->GetVariable("version"), "");
    EXPECT_FALSE(session->SetVariable("@a", "1"));
    EXPECT_EQ(session->MaxAllowedPacket(), 0);
    EXPECT_EQ(session->Rights(), "");
    EXPECT_EQ(session->ListDatabases(), "");
    EXPECT_FALSE(session->StartTransaction());
    // Shutdown and Disconnect are called on a session that never connected; the test only needs
    // them to return.
    session->Shutdown();
    auto table = session->NewTable("t");
    table->LoadStructure();
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->LastInsertId(), -1);
    table->RecordId = 1;
    EXPECT_FALSE(table->LoadRecord(""));
    session->Disconnect();
}

TEST_F(DbTest, AStatementAfterTheServerStoppedFailsAndTheConnectionLostLoopEnds) {
    // A server of the test's own, so that stopping it leaves the shared fixture server running.
    test::PrivateDbServer server;
    ASSERT_TRUE(server.info());
    auto session = Session(false);
    session->Port = server.info()->port;
    ASSERT_TRUE(session->Connect()) << session->LastError;
    ASSERT_TRUE(session->CreateDatabase("lost"));
    ASSERT_TRUE(session->UseDatabase("lost"));
    server.Stop();

    // A handler that cannot reconnect while the ping cache still says "connected": the
    // statement is run again, at most three times.
    int calls = 0;
    session->OnConnectionLost = [&](tSQL_database&) { ++calls; };
    // A fresh ping time with a true result makes the next check read the cached answer instead of
    // asking the stopped server.
    session->LastPingTime = NowDateTime();
    session->LastPingResult = true;
    EXPECT_FALSE(session->ExecSQL("SELECT 1"));
    EXPECT_TRUE(session->LastErrorNo == 2006 || session->LastErrorNo == 2013)
        << session->LastErrorNo;
    // The handler is called once per rerun, up to kMaxConnectionLostReruns, after which the log
    // says that the session gave up.
    EXPECT_EQ(calls, tmySql_database::kMaxConnectionLostReruns);
    EXPECT_NE(LogText().find("[SQL] 127.0.0.1.OnConnectionLost"), std::string::npos);
    EXPECT_NE(LogText().find("mal wiederholt, aufgegeben"), std::string::npos);

    // A handler after which the server does not answer: one call, then the end.
    calls = 0;
    session->OnConnectionLost = [&](tSQL_database& s) {
        ++calls;
        // Setting LastPingTime to -1.0 empties the ping cache, so the next check asks the stopped
        // server, gets no answer and ends after a single call.
        static_cast<tmySql_database&>(s).LastPingTime = -1.0;
    };
    auto query = session->NewQuery();
    EXPECT_FALSE(query->Execute("SELECT 1", true));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(LogText().find("[SQL] 127.0.0.1.not connected"), std::string::npos);
    EXPECT_FALSE(session->IsConnected());
}

TEST_F(DbTest, AConnectionLostHandlerThatReconnectsRunsTheStatementAgain) {
    auto session = Session();
    UseOwnDatabase(*session);
    ASSERT_TRUE(session->ExecSQL("CREATE TABLE t (id INT)"));
    auto killer = Session();
    int calls = 0;
    session->OnConnectionLost = [&](tSQL_database& s) {
        ++calls;
        s.Connect();
    };
    // The second session kills the first one's connection on the server; the first one learns of
    // it only on its next statement.
    ASSERT_TRUE(killer->ExecSQL("KILL CONNECTION " + std::to_string(session->ThreadId())));
    // The handler reconnects, and the insert is then run again on the new connection and succeeds.
    EXPECT_TRUE(session->ExecSQL("INSERT INTO t VALUES (7)")) << session->LastError;
    EXPECT_EQ(calls, 1);
    auto query = session->NewQuery();
    ASSERT_TRUE(query->Execute("SELECT id FROM t", false));  // in the database of before
    EXPECT_EQ(query->ColumnText(0), "7");
}

TEST_F(DbTest, PasswordsNeverReachTheLogOrAMessage) {
    auto session = Session();
    const std::string user = "tavo_p" + std::to_string(::getpid());
    ASSERT_TRUE(session->ExecSQL("CREATE USER '" + user + "'@'127.0.0.1'"));
    auto query = session->NewQuery();
    // Both statements carry a password and succeed, so they reach the log; the search below shows
    // that the passwords do not.
    EXPECT_TRUE(
        query->Execute("SET PASSWORD FOR '" + user + "'@'127.0.0.1' = PASSWORD('Geheim_1')", true));
    EXPECT_TRUE(
        query->Execute("ALTER USER '" + user + "'@'127.0.0.1' IDENTIFIED BY 'Geheim_2'", true));

    session->ShowErrors = true;
    test::ScriptedPrompts prompts;
    ExpectedPrompt notice("Ungülige Datenbankfrage.\r\n\r\nFehler: ", 0);
    notice.textContains = true;
    prompts.Expect(notice);
    EXPECT_FALSE(query->Execute("SELEC password('Geheim_3')", true));  // the server quotes it
    ASSERT_EQ(prompts.Asked().size(), 1u);
    const std::string shown = prompts.Asked()[0].text;
    // The quoted password is replaced by *** both in the server's error text and in the statement
    // the notice shows.
    EXPECT_NE(shown.find("password('***')"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Frage: \r\n\r\nSELEC password('***');"), std::string::npos) << shown;

    // Every text that may keep a statement or an error is searched for all three passwords.
    for (const std::string& text :
         {LogText(), shown, query->LastError, session->LastError, session->LastStatement}) {
        for (const char* secret : {"Geheim_1", "Geheim_2", "Geheim_3"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    }

    // The password itself went to the server unchanged: only the texts were cleaned.
    auto other = Session(false);
    other->User = user;
    other->Password = "Geheim_2";
    // Connecting with Geheim_2 shows that the server received the ALTER USER password as written.
    EXPECT_TRUE(other->Connect()) << other->LastError;
    session->ExecSQL("DROP USER '" + user + "'@'127.0.0.1'");
}

}  // namespace
}  // namespace tavo
