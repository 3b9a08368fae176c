// Queries against the fixture's server: running, walking the rows, reading the values.
#include <regex>

#include "db/mysql_tables.h"
#include "foundation/dialogs.h"
#include "tests/db/db_test.h"
#include "tests/support/scripted_prompts.h"

namespace tavo {
namespace {

using test::ExpectedPrompt;

// Each test gets a connected root session with the test's own database created and selected on it.
class Query : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // If the base SetUp stopped fatally (no fixture server or no library), there is nothing to
        // connect with, so the session is not made.
        if (HasFatalFailure()) return;
        session_ = Session();
        UseOwnDatabase(*session_);
    }
    void TearDown() override {
        // The session goes first, because DbTest::TearDown opens its own session to drop the
        // database and then unloads the library that this session's calls use.
        session_.reset();
        DbTest::TearDown();
    }
    // Runs a statement on the session itself and records a non-fatal failure with the server's
    // error text; the returned result lets callers stop with ASSERT.
    bool Run(const std::string& statement) {
        const bool ok = session_->ExecSQL(statement);
        EXPECT_TRUE(ok) << statement << ": " << session_->LastError;
        return ok;
    }
    std::unique_ptr<tmySql_database> session_;
};

TEST_F(Query, StatementsWithoutRowsAnswerAsToldAndAreLogged) {
    test::ScriptedPrompts silent;  // nothing is shown on this road
    auto query = session_->NewQuery();
    // Execute answers false when no row comes back, without setting an error: SHOW tables on an
    // empty database is an empty result, not a failure.
    EXPECT_FALSE(query->Execute("SHOW tables", false));  // an empty database
    EXPECT_EQ(query->LastError, "");
    ASSERT_TRUE(Run("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20))"));
    ASSERT_TRUE(Run("INSERT INTO t (name) VALUES ('a'), ('b'), ('c')"));
    EXPECT_TRUE(query->Execute("UPDATE t SET name='x' WHERE id > 1", true));
    // Execute stores the statement with a terminating ";" appended; a statement that already ends
    // with one keeps it unchanged.
    EXPECT_EQ(query->StatementText, "UPDATE t SET name='x' WHERE id > 1;");
    // ids 2 and 3 match id > 1, so two rows change; the UPDATE has no result set, so the query is
    // already at its end.
    EXPECT_EQ(query->ChangedRows(), 2);
    EXPECT_TRUE(query->Eof());
    EXPECT_FALSE(query->Execute("UPDATE t SET name='y' WHERE id > 100;", false));
    EXPECT_EQ(query->StatementText, "UPDATE t SET name='y' WHERE id > 100;");  // one ";"

    const std::string log = LogText();
    // Each log line carries the statement, its duration in milliseconds and, for a statement that
    // changes rows, the count; the SHOW line has no count.
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            R"(\[SQL\] UPDATE t SET name='x' WHERE id > 1;     ->ok \d+msec   Changed Rows:2\r\n)")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[SQL\] SHOW tables;     ->ok \d+msec\r\n)")))
        << log;
}

TEST_F(Query, AFailedStatementIsReportedWithItsClausesOnLines) {
    session_->ShowErrors = true;
    test::ScriptedPrompts prompts;
    // With ShowErrors on, the notice puts FROM and WHERE on lines of their own and adds the
    // connection's thread id to the server's text.
    ExpectedPrompt notice(
        "Ungülige Datenbankfrage.\r\n\r\nFehler: Table '" + database_ +
            ".missing' doesn't exist ThreadID:" + std::to_string(session_->ThreadId()) +
            "\r\nFrage: \r\n\r\nSELECT a \r\nFROM missing \r\nWHERE b=1;",
        0);
    notice.kind = 0;
    notice.picture = bi_Server_red;
    prompts.Expect(notice);
    auto query = session_->NewQuery();
    EXPECT_FALSE(query->Execute("SELECT a FROM missing WHERE b=1", false));
    EXPECT_EQ(prompts.Pending(), 0u);
    // LastError holds the server's text with the thread id, without the statement that the notice
    // shows.
    EXPECT_EQ(query->LastError, "Table '" + database_ + ".missing' doesn't exist ThreadID:" +
                                    std::to_string(session_->ThreadId()));
    EXPECT_EQ(session_->LastErrorNo, 1146);
}

TEST_F(Query, RowsAreWalkedToTheEndAndThenTheQueryIsClosed) {
    auto query = session_->NewQuery();
    ASSERT_TRUE(query->Execute("SELECT 1 AS n UNION SELECT 2 UNION SELECT 3", false));
    std::string seen;
    // Calling Next past the last row closes the query: afterwards ColumnText gives an empty text,
    // RowIndex is -1 and the columns are gone.
    for (; !query->Eof(); query->Next()) seen += query->ColumnText(0) + ";";
    EXPECT_EQ(seen, "1;2;3;");
    EXPECT_TRUE(query->Eof());
    EXPECT_EQ(query->ColumnText(0), "");
    EXPECT_EQ(query->RowIndex, -1);
    EXPECT_TRUE(query->Columns.empty());
    // CollectColumn runs its own statement and joins the first column of every row, each followed
    // by the separator, so two rows give x|y|.
    EXPECT_EQ(query->CollectColumn("SELECT 'x' UNION SELECT 'y'", "|"), "x|y|");
    // An index beyond the columns gives an empty text rather than failing.
    EXPECT_EQ(query->ColumnText(7), "");
}

TEST_F(Query, AnUnknownColumnTypeIsNamedOncePerColumnAndReadAsText) {
    ASSERT_TRUE(Run("CREATE TABLE t (a TIMESTAMP NULL, b TIMESTAMP NULL, c BIT(1))"));
    ASSERT_TRUE(
        Run("INSERT INTO t VALUES ('2024-01-02 03:04:05', NULL, 1), "
            "('2025-06-07 08:09:10', '2025-01-01 00:00:00', 0)"));
    test::ScriptedPrompts prompts;
    // The questions come once per column and not once per row: three columns give three questions,
    // although two rows are read.
    prompts.Expect("Datentyp 7 unbekannt", 0)
        .Expect("Datentyp 7 unbekannt", 0)
        .Expect("Datentyp 16 unbekannt", 0);
    auto query = session_->NewQuery();
    ASSERT_TRUE(query->Execute("SELECT a, b, c FROM t ORDER BY a", false));
    EXPECT_EQ(query->ColumnText(0), "2024-01-02 03:04:05");
    // The NULL of b in the first row reads as an empty text.
    EXPECT_EQ(query->ColumnText(1), "");
    query->Next();
    EXPECT_EQ(query->ColumnText(1), "2025-01-01 00:00:00");
    EXPECT_EQ(prompts.Pending(), 0u);
    // The column with the unknown type is read as text, while MySQLType keeps the code the server
    // gave.
    EXPECT_EQ(query->Columns[0]->DataType, kTypeText);
    EXPECT_EQ(query->Columns[0]->MySQLType, 7);
}

TEST_F(Query, QualifiedNamesFindTheirTableOrAComputedColumn) {
    ASSERT_TRUE(Run("CREATE TABLE a (id INT, name VARCHAR(10))"));
    ASSERT_TRUE(Run("CREATE TABLE b (id INT, name VARCHAR(10))"));
    ASSERT_TRUE(Run("INSERT INTO a VALUES (1, 'from a')"));
    ASSERT_TRUE(Run("INSERT INTO b VALUES (1, 'from b')"));
    auto query = session_->NewQuery();
    ASSERT_TRUE(
        query->Execute("SELECT a.name, b.name, CONCAT('comp', '\r\nuted') AS calc FROM a "
                       "JOIN b ON a.id = b.id",
                       false));
    // An unqualified name takes the first column of that name, from a. A qualified name picks its
    // table without regard to case. A qualifier that fits no table still finds a computed column
    // by its alias, and firstLine cuts the value at its first line break.
    const struct {
        const char* name;
        bool firstLine;
        const char* expected;
    } cases[] = {
        {"name", false, "from a"},         {"b.name", false, "from b"}, {"A.NAME", false, "from a"},
        {"x.calc", false, "comp\r\nuted"}, {"calc", true, "comp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(query->FieldText(c.name, c.firstLine), c.expected) << c.name;
        EXPECT_FALSE(query->FieldMissing) << c.name;
    }

    session_->ShowErrors = true;
    test::ScriptedPrompts prompts;
    ExpectedPrompt notice(
        "Fehler Datenbankfrage.\r\n\r\nOrt: \r\n\r\nFeldname \"C.NAME\" existiert nicht!\r\n"
        "SQL-Frage: \r\nSELECT a.name, b.name",
        0);
    // The notice is only checked as containing this text, since the full statement follows it.
    notice.textContains = true;
    prompts.Expect(notice);
    EXPECT_EQ(query->FieldText("c.name"), "");
    EXPECT_TRUE(query->FieldMissing);
    EXPECT_EQ(prompts.Pending(), 0u);
    query->Next();  // the reading loop ends
    EXPECT_TRUE(query->Eof());
}

TEST_F(Query, ValuesReadAsTheUserSeesThem) {
    // An empty sql_mode lets the server accept the zero dates inserted below.
    ASSERT_TRUE(Run("SET SESSION sql_mode = ''"));
    ASSERT_TRUE(
        Run("CREATE TABLE v (d DATE, dz DATE, dn DATE NULL, dt DATETIME, dtz DATETIME, "
            "tm TIME, dec1 DECIMAL(10,2), decn DECIMAL(10,2) NULL, f DOUBLE, "
            "f2 FLOAT(7,2), i INT, big BIGINT, tx TEXT, s VARCHAR(10) NULL, y YEAR)"));
    ASSERT_TRUE(
        Run("INSERT INTO v VALUES ('2024-12-31', '0000-00-00', NULL, "
            "'2024-03-05 07:08:09', '0000-00-00 00:00:00', '13:05:09', 1234567.5, "
            "NULL, 1234.5, -1234.567, -42, 12345678901, 'lang', NULL, 2024)"));
    auto query = session_->NewQuery();
    ASSERT_TRUE(query->Execute("SELECT * FROM v", false));
    // Dates show as day.month.year; zero and NULL dates show as "-". The date-time has its day and
    // hour without a leading zero, and the time shows only hours and minutes. Numbers use "." for
    // thousands and "," for decimals, so 1234567.5 shows as 1.234.567,50 and -1234.567 in
    // FLOAT(7,2) as -1.234,57. A NULL decimal or text shows empty.
    const struct {
        const char* name;
        std::uint8_t type;
        const char* text;
    } cases[] = {
        {"d", kTypeDate, "31.12.2024"},
        {"dz", kTypeDate, "-"},
        {"dn", kTypeDate, "-"},
        {"dt", kTypeDateTime, "5.03.2024  7:08:09"},
        {"dtz", kTypeDateTime, "-"},
        {"tm", kTypeTime, "13:05"},
        {"dec1", kTypeFixed, "1.234.567,50"},
        {"decn", kTypeFixed, ""},
        {"f", kTypeFloat, "1.234,5"},
        {"f2", kTypeFloat, "-1.234,57"},
        {"i", kTypeInteger, "-42"},
        {"big", kTypeBigInt, "12345678901"},
        {"tx", kTypeLongData, "lang"},
        {"s", kTypeText, ""},
        {"y", kTypeYear, "2024"},
    };
    for (const auto& c : cases) {
        // FindField gives the field of that name or null; its Column holds the type chosen from
        // the server's column type.
        const tFeld* field = query->FindField(c.name);
        ASSERT_NE(field, nullptr) << c.name;
        EXPECT_EQ(field->Column->DataType, c.type) << c.name;
        EXPECT_EQ(query->FieldText(c.name), c.text) << c.name;
    }
}

TEST_F(Query, LongValuesGetABufferOfTheirSize) {
    ASSERT_TRUE(Run("CREATE TABLE l (t TEXT)"));
    const std::string longText(5000, 'q');
    ASSERT_TRUE(Run("INSERT INTO l VALUES ('short'), ('" + longText + "')"));
    auto query = session_->NewQuery();
    ASSERT_TRUE(query->Execute("SELECT t FROM l ORDER BY LENGTH(t)", false));
    // The value buffer already holds 5005 bytes while the first, short row is read, and it keeps
    // that size for the 5000-character row.
    EXPECT_EQ(query->Fields[0].Value.size(), 5005u);
    EXPECT_EQ(query->ColumnText(0), "short");
    query->Next();
    EXPECT_EQ(query->ColumnText(0), longText);
    EXPECT_EQ(query->Fields[0].Value.size(), 5005u);
}

TEST_F(Query, IndexInfoListsTheIndexTypesOfAColumn) {
    ASSERT_TRUE(
        Run("CREATE TABLE ix (id INT PRIMARY KEY, name VARCHAR(50), other INT, "
            "KEY k_name (name), FULLTEXT KEY f_name (name))"));
    auto query = session_->NewQuery();
    // The column name matches without regard to case. name has a plain key and a FULLTEXT key, so
    // both index types are listed, joined by a comma; a column without an index gives an empty
    // text.
    EXPECT_EQ(query->IndexInfo("ix", "Name"), "BTREE,FULLTEXT");
    EXPECT_EQ(query->IndexInfo("ix", "id"), "BTREE");
    EXPECT_EQ(query->IndexInfo("ix", "other"), "");
}

}  // namespace
}  // namespace tavo
