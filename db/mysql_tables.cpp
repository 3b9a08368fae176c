/*
 * Carries the MySQL session's table and query objects over the client library's entry points. A
 * table reads its column descriptions with a field listing and reads one record with a SELECT on
 * its auto-increment column. A query runs its statement through the session's ExecSQL, then stores
 * the whole result, describes its columns once and keeps every row pointer, so LoadRow can copy
 * any row by RowIndex into Fields. Both reach the connection through the session's Handle and
 * answer 0, -1 or false without one. The stored result stays open until Close or destruction frees
 * it.
 */
#include "db/mysql_tables.h"

#include "db/mysql_database.h"
#include "db/statement_text.h"
#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/text.h"

namespace tavo {
namespace {

// Shorthand for the client library's entry table; every library call in this file goes through it.
const TClientLibraryEntries& Lib() {
    return ClientLibraryEntries();
}

// The library may hand out null for a name; that becomes an empty string instead of a std::string
// built from a null pointer.
std::string TextOf(const char* text) {
    return text ? std::string(text) : std::string();
}

// A column as the library describes it; queries see the result's names and room for five
// more bytes, tables the original names.
std::unique_ptr<tSpalte> DescribeColumn(const MYSQL_FIELD& f, std::int32_t index, bool ofQuery) {
    auto column = std::make_unique<tSpalte>();
    // A table falls back to the result name when the library gives no original name or an empty
    // one.
    column->Name = ofQuery || !f.org_name || !*f.org_name ? TextOf(f.name) : TextOf(f.org_name);
    column->Table = TextOf(f.table);
    // The default's length is read only when a default exists, so a null default goes in with
    // length 0.
    column->SetDefault(f.def, f.def ? f.def_length : 0);
    column->MySQLType = static_cast<std::int32_t>(f.type);
    column->DataType = MapFieldType(column->MySQLType);
    column->Length = static_cast<std::int32_t>(f.length);
    // The five extra bytes for queries feed TakeColumns, which sizes each field buffer from
    // MaxLength.
    column->MaxLength = static_cast<std::int32_t>(f.max_length) + (ofQuery ? 5 : 0);
    column->Flags = f.flags;
    column->Index = index;
    column->Decimals = static_cast<std::int32_t>(f.decimals);
    // The upper-case copies serve the case-insensitive checks, such as the MEMO/TEXT test and the
    // auto-increment name in LoadStructure.
    column->UpperTable = UpperCase(column->Table);
    column->UpperName = UpperCase(column->Name);
    return column;
}

bool IsExcluded(const std::string& name, const std::string& excludedColumns) {
    std::string rest = excludedColumns;
    while (!rest.empty()) {
        // Takes the comma list piece by piece, trims each piece and compares it
        // case-insensitively: with " Id , Name" the column "name" is excluded. An empty list
        // excludes nothing.
        if (LowerCase(Trim(SplitOff(rest, ","))) == LowerCase(name)) return true;
    }
    return false;
}

}  // namespace

std::uint8_t MapFieldType(std::int32_t libraryType) {
    // Several library type numbers fold into one internal type; the numbers are compared exactly
    // as the library reports them in the field's type.
    switch (libraryType) {
        case 0:
        case 246:
            return kTypeFixed;
        case 1:
            return kTypeSmallInt;
        case 2:
        case 3:
            return kTypeInteger;
        case 4:
        case 5:
            return kTypeFloat;
        case 8:
            return kTypeBigInt;
        case 10:
        case 14:
            return kTypeDate;
        case 11:
            return kTypeTime;
        case 12:
            return kTypeDateTime;
        case 13:
            return kTypeYear;
        case 249:
        case 250:
        case 251:
        case 252:
            return kTypeLongData;
        case 253:
        case 254:
            return kTypeText;
        default:
            // An unknown number is shown to the user each time a column of that type is described,
            // and the column is then handled as text.
            ShowNotice("Datentyp %a unbekannt|" + IntText(libraryType));
            return kTypeText;
    }
}

tmySQL_Table::tmySQL_Table(tmySql_database* session, const std::string& name)
    : tMyTable(session), db_(session) {
    TableName = name;
}

void tmySQL_Table::LoadStructure() {
    // Once loaded, this returns at once. Otherwise the columns and the auto-increment name are
    // cleared first, so a missing handle or a failed listing leaves an empty structure with
    // StructureLoaded still false, and the next call tries again.
    if (StructureLoaded) return;
    ClearColumns();
    AutoIncColumn.clear();
    if (!db_->Handle) return;
    MYSQL_RES* const result = Lib().mysql_list_fields(db_->Handle, TableName.c_str(), "");
    if (!result) return;
    const unsigned int count = Lib().mysql_num_fields(result);
    for (unsigned int i = 0; i < count; ++i) {
        auto column = DescribeColumn(*Lib().mysql_fetch_field_direct(result, i),
                                     static_cast<std::int32_t>(i), false);
        // Long-data columns whose upper-case name starts with MEMO or TEXT are read as memo; other
        // long-data columns keep the long-data type.
        if (column->DataType == kTypeLongData &&
            (StartsWith(column->UpperName, "MEMO") || StartsWith(column->UpperName, "TEXT")))
            column->DataType = kTypeMemo;
        // When several columns carry the flag, the last one wins.
        if (column->Flags & kAutoIncrementFlag) AutoIncColumn = column->UpperName;
        Columns.push_back(std::move(column));
    }
    Lib().mysql_free_result(result);
    // Without a flagged column the key column stands in. If that is empty too, the error is
    // reported, yet the structure still counts as loaded.
    if (AutoIncColumn.empty()) AutoIncColumn = KeyColumn;
    if (AutoIncColumn.empty())
        Session->ReportError("Fehler: AutoInc in Tabelle \"%a\" nicht gefunden!|" + TableName);
    StructureLoaded = true;
}

std::int32_t tmySQL_Table::RowCount() {
    if (!db_->Handle) return 0;
    MYSQL_RES* const result = Lib().mysql_use_result(db_->Handle);
    if (!result) return 0;
    const auto rows = static_cast<std::int32_t>(Lib().mysql_num_rows(result));
    Lib().mysql_free_result(result);
    return rows;
}

std::int64_t tmySQL_Table::LastInsertId() {
    if (!db_->Handle) return -1;
    return static_cast<std::int64_t>(Lib().mysql_insert_id(db_->Handle));
}

bool tmySQL_Table::LoadRecord(const std::string& excludedColumns) {
    LoadStructure();
    std::string list;
    for (const auto& column : Columns) {
        // Names are listed one by one only when there is an exclusion list; with an empty list
        // every column is selected through "*" below.
        if (excludedColumns.empty() || IsExcluded(column->Name, excludedColumns)) continue;
        list += (list.empty() ? "" : ",") + column->Name;
    }
    if (excludedColumns.empty()) list = "*";
    // The record is addressed by AutoIncColumn and RecordId, so the statement only makes sense
    // when LoadStructure found an auto-increment or key column.
    if (!Session->ExecSQL("SELECT " + list + " FROM " + TableName + " WHERE " + AutoIncColumn +
                          "=" + IntText(RecordId)))
        return false;
    const std::string values = "|" + TableName + "|" + IntText(RecordId);
    MYSQL_RES* const result = Lib().mysql_store_result(db_->Handle);
    if (!result) {
        Session->ReportError("Tabelle %a: Eintrag ID=%b liefert kein Ergebnis" + values);
        return false;
    }
    const MYSQL_ROW row = Lib().mysql_fetch_row(result);
    if (!row) {
        // A missing row sets RecordState to 1 and a found row sets it to 0. Both failure reports
        // fill the table name and the id into their placeholders.
        RecordState = 1;
        Lib().mysql_free_result(result);
        Session->ReportError("Tabelle %a: Eintrag ID=%b existiert nicht" + values);
        return false;
    }
    RecordState = 0;
    const unsigned long* lengths = Lib().mysql_fetch_lengths(result);
    const unsigned int count = Lib().mysql_num_fields(result);
    Fields.clear();
    unsigned int next = 0;
    for (const auto& column : Columns) {
        // Fields get one entry per described column, in column order. The result holds only the
        // selected columns, so next advances only past columns that are not excluded, and an
        // excluded column gets a null value.
        const bool excluded = !excludedColumns.empty() && IsExcluded(column->Name, excludedColumns);
        const char* value = !excluded && next < count ? row[next] : nullptr;
        const unsigned long length = value ? lengths[next] : 0;
        if (!excluded) ++next;
        // A value longer than 512 bytes gets its length plus 128 bytes of room; shorter ones get
        // the standard field buffer.
        Fields.emplace_back(column.get(), length > 512 ? length + 128 : kFieldBufferSize);
        Fields.back().Assign(value, length);
    }
    Lib().mysql_free_result(result);
    return true;
}

tmySQL_Query::tmySQL_Query(tmySql_database* session) : tmyQuery(session), db_(session) {}

tmySQL_Query::~tmySQL_Query() {
    // The stored result is freed only while the library's free entry is loaded.
    if (Result && Lib().mysql_free_result) Lib().mysql_free_result(Result);
}

std::int32_t tmySQL_Query::RowCount() {
    if (!db_->Handle) return -1;
    // Counts the rows that Execute took into rows_, or answers -1 without a connection.
    return static_cast<std::int32_t>(rows_.size());
}

void tmySQL_Query::Close() {
    if (Result && Lib().mysql_free_result) Lib().mysql_free_result(Result);
    Result = nullptr;
    rows_.clear();
    tmyQuery::Close();
}

void tmySQL_Query::LoadRow() {
    // RowIndex must point into rows_. A null column value is SQL NULL and goes in with length 0.
    const MYSQL_ROW row = rows_[static_cast<std::size_t>(RowIndex)];
    const std::vector<unsigned long>& lengths = RowLengths.Row(static_cast<std::size_t>(RowIndex));
    for (std::size_t i = 0; i < Fields.size(); ++i)
        Fields[i].Assign(row[i], row[i] ? lengths[i] : 0);
}

void tmySQL_Query::LogSuccess(std::uint32_t startTicks) {
    // The statement, with its secrets masked, is cut to 2000 characters, and "..." marks the cut.
    const std::string whole = HideSecrets(StatementText) + "     ->";
    std::string line = FirstChars(whole, 2000);
    if (line.size() < whole.size()) line += "...";
    line += "ok " + GroupedInt(TickCount() - startTicks, true) + "msec";
    // The line starts with the statement, so this tests the statement's first keyword. Only
    // statements other than SELECT and SHOW get the changed-row count.
    if (!StartsWithCI(line, "SELECT ") && !StartsWithCI(line, "SHOW "))
        line += "   Changed Rows:" + GroupedInt(ChangedRows(), true);
    Session->Log(line);
}

void tmySQL_Query::TakeColumns() {
    const unsigned int count = Lib().mysql_num_fields(Result);
    Fields.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        // Each field keeps a raw pointer to its column, which stays valid because Columns owns the
        // column from the push below on.
        auto column = DescribeColumn(*Lib().mysql_fetch_field_direct(Result, i),
                                     static_cast<std::int32_t>(i), true);
        const auto room = static_cast<std::size_t>(column->MaxLength);
        // A MaxLength over 500 (the library's widest value plus five) becomes the buffer size;
        // narrower columns get the standard size.
        Fields.emplace_back(column.get(), room > 500 ? room : kFieldBufferSize);
        Columns.push_back(std::move(column));
    }
}

void tmySQL_Query::TakeRows() {
    // Each row's lengths are recorded beside its row pointer, sized to the column count, so
    // LoadRow finds both by RowIndex.
    RowLengths.Reset(Columns.size());
    while (const MYSQL_ROW row = Lib().mysql_fetch_row(Result)) {
        rows_.push_back(row);
        RowLengths.Add(Lib().mysql_fetch_lengths(Result));
    }
}

bool tmySQL_Query::Execute(const std::string& statement, bool resultWhenNoRows) {
    // The base call comes first; the statement is then run from StatementText, not from the
    // argument.
    tmyQuery::Execute(statement, resultWhenNoRows);
    const std::uint32_t start = TickCount();
    if (!Session->ExecSQL(StatementText)) {
        // On failure the session's error becomes the query's own. The report shows the statement
        // shortened and with its secrets masked, and Close leaves the query empty.
        LastError = Session->LastError;
        Session->ReportError("Ungülige Datenbankfrage.\r\n\r\nFehler: %a\r\nFrage: \r\n\r\n%b|" +
                             LastError + "|" +
                             FormatStatement(ShortenText(HideSecrets(StatementText), 2000)));
        Close();
        return false;
    }
    LogSuccess(start);
    Result = Lib().mysql_store_result(db_->Handle);
    // A statement without a result set, or with an empty one, closes the query and answers
    // resultWhenNoRows. An UPDATE run with resultWhenNoRows true still counts as a success.
    if (!Result || Lib().mysql_num_rows(Result) == 0) {
        Close();
        return resultWhenNoRows;
    }
    TakeColumns();
    StructureLoaded = true;
    TakeRows();
    // Columns and all rows are taken before RowIndex is set to -1, so Next starts from before the
    // first row.
    RowIndex = -1;
    Next();
    return true;
}

std::int64_t tmySQL_Query::ChangedRows() {
    if (!db_->Handle) return -1;
    const my_ulonglong rows = Lib().mysql_affected_rows(db_->Handle);
    // The library's all-ones value signals an error and becomes -1.
    if (rows == static_cast<my_ulonglong>(-1)) return -1;
    return static_cast<std::int64_t>(rows);
}

std::string tmySQL_Query::IndexInfo(const std::string& table, const std::string& column) {
    const std::string wanted = LowerCase(column);
    // SHOW INDEX runs on a separate query, so this query's own result stays intact. The index
    // types of every index holding the column are joined by commas. The answer is empty when the
    // statement fails or no index matches.
    const std::unique_ptr<tmyQuery> query = Session->NewQuery();
    std::string types;
    if (!query->Execute("SHOW INDEX FROM " + table, false)) return types;
    for (; !query->Eof(); query->Next()) {
        if (LowerCase(query->FieldText("column_name")) != wanted) continue;
        if (!types.empty()) types += ",";
        types += query->FieldText("index_type");
    }
    return types;
}

}  // namespace tavo
