// Table objects: the structure of a server table and one record by its id.
#include "db/mysql_tables.h"
#include "tests/db/db_test.h"
#include "tests/support/scripted_prompts.h"

namespace tavo {
namespace {

using test::ExpectedPrompt;

// Each test gets its own database with table adr and one record whose notiz holds 600 characters,
// so the long-value handling can be checked.
class Table : public test::DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Stops if the base setup failed, so no session is used that was never opened.
        if (HasFatalFailure()) return;
        session_ = Session();
        UseOwnDatabase(*session_);
        ASSERT_TRUE(session_->ExecSQL(
            "CREATE TABLE adr (nr INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(30) DEFAULT "
            "'neu', memo_x TEXT, textnote MEDIUMTEXT, notiz TEXT, seit DATE)"));
        ASSERT_TRUE(session_->ExecSQL(
            "INSERT INTO adr (name, memo_x, textnote, notiz, seit) VALUES ('Berg', 'm', "
            "'t', '" +
            std::string(600, 'n') + "', '2020-02-29')"));
    }
    void TearDown() override {
        // Destroys the session before the base fixture cleans up, so the connection is closed
        // first.
        session_.reset();
        DbTest::TearDown();
    }
    std::unique_ptr<tmySql_database> session_;
};

TEST_F(Table, TheStructureNamesTheAutoIncrementColumnAndTheMemos) {
    auto table = session_->OpenTable("adr");
    ASSERT_NE(table, nullptr);
    table->LoadStructure();
    ASSERT_TRUE(table->StructureLoaded);
    ASSERT_EQ(table->Columns.size(), 6u);
    // The auto-increment column is reported upper-case, while column names keep their case.
    EXPECT_EQ(table->AutoIncColumn, "NR");
    EXPECT_EQ(table->Columns[1]->Name, "name");
    EXPECT_EQ(table->Columns[1]->UpperTable, "ADR");
    EXPECT_EQ(table->Columns[2]->DataType, kTypeMemo);      // MEMO...
    EXPECT_EQ(table->Columns[3]->DataType, kTypeMemo);      // TEXT...
    EXPECT_EQ(table->Columns[4]->DataType, kTypeLongData);  // any other long column
    EXPECT_EQ(table->Columns[5]->DataType, kTypeDate);
}

TEST_F(Table, ARecordIsLoadedByItsIdWithoutTheExcludedColumns) {
    auto table = session_->OpenTable("adr");
    table->RecordId = 1;
    ASSERT_TRUE(table->LoadRecord("")) << session_->LastError;
    ASSERT_EQ(table->Fields.size(), 6u);
    EXPECT_EQ(table->FieldText("name"), "Berg");
    // A table-qualified name is accepted too, and dates come back as dd.mm.yyyy.
    EXPECT_EQ(table->FieldText("adr.seit"), "29.02.2020");
    EXPECT_EQ(table->FieldText("notiz"), std::string(600, 'n'));
    EXPECT_EQ(table->Fields[4].Value.size(), 728u);  // longer than 512: its length + 128

    // Excluded names match regardless of case; excluded fields stay in Fields but are empty.
    ASSERT_TRUE(table->LoadRecord("NOTIZ, memo_x"));
    ASSERT_EQ(table->Fields.size(), 6u);
    EXPECT_EQ(table->FieldText("notiz"), "");
    EXPECT_EQ(table->FieldText("memo_x"), "");
    EXPECT_EQ(table->FieldText("textnote"), "t");
    EXPECT_EQ(table->FieldText("seit"), "29.02.2020");
    EXPECT_EQ(table->RecordState, 0);
}

TEST_F(Table, AMissingRecordAndAMissingAutoIncrementAreReported) {
    auto table = session_->OpenTable("adr");
    table->RecordId = 99;
    session_->ShowErrors = true;
    test::ScriptedPrompts prompts;
    // Each expected message is answered with 0; Pending() later confirms both were shown.
    prompts.Expect("Tabelle adr: Eintrag ID=99 existiert nicht", 0)
        .Expect("Fehler: AutoInc in Tabelle \"plain\" nicht gefunden!", 0);
    EXPECT_FALSE(table->LoadRecord(""));
    EXPECT_EQ(table->RecordState, 1);

    ASSERT_TRUE(session_->ExecSQL("CREATE TABLE plain (a INT)"));
    auto plain = session_->OpenTable("plain");
    plain->LoadStructure();
    EXPECT_EQ(plain->AutoIncColumn, "");
    EXPECT_EQ(prompts.Pending(), 0u);

    auto keyed = session_->OpenTable("plain");
    // Set before LoadStructure, so the key column is taken as the auto-increment column.
    keyed->KeyColumn = "a";
    keyed->LoadStructure();  // the key column stands in, no report
    EXPECT_EQ(keyed->AutoIncColumn, "a");
}

TEST_F(Table, TheLastInsertIdIsTheConnections) {
    auto table = session_->OpenTable("adr");
    ASSERT_TRUE(session_->ExecSQL("INSERT INTO adr (name) VALUES ('Tal')"));
    // The id comes from the connection's last insert, so an insert made through the session
    // counts: 2, after the record inserted in SetUp.
    EXPECT_EQ(table->LastInsertId(), 2);
}

}  // namespace
}  // namespace tavo
