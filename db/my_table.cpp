/*
 * Holds the column descriptions and the per-row field buffers shared by tables and queries, finds
 * a field by a plain or table-qualified name and turns a field's bytes into display text according
 * to the column's type. Each tFeld points into Columns, so the two vectors are filled and cleared
 * together. FieldText goes through FindField and then FormatValue. When a name is missing,
 * FindField reports it through the session, using the statement a subclass supplies, and then
 * calls the AfterFieldMissing hook.
 */
#include "db/my_table.h"

#include <algorithm>
#include <cstring>

#include "db/sql_database.h"
#include "db/statement_text.h"
#include "foundation/dates.h"
#include "foundation/text.h"

namespace tavo {

// Zero-fills the whole array first, so the default stays zero-terminated. A null value leaves it
// empty, and a 600-byte value keeps only its first 511 bytes.
void tSpalte::SetDefault(const char* value, std::size_t length) {
    DefaultValue.fill('\0');
    if (!value) return;
    std::memcpy(DefaultValue.data(), value, std::min(length, DefaultValue.size() - 1));
}

// The buffer is never smaller than kFieldBufferSize and starts with the column's default up to its
// first zero byte. ValueLength stays 0, so Text() is empty until Assign runs.
tFeld::tFeld(const tSpalte* column, std::size_t bufferSize)
    : Column(column), Value(std::max(bufferSize, kFieldBufferSize), '\0') {
    if (column)
        std::memcpy(Value.data(), column->DefaultValue.data(),
                    ::strnlen(column->DefaultValue.data(), column->DefaultValue.size()));
}

// A null pointer is stored as an empty value.
void tFeld::Assign(const char* bytes, std::size_t length) {
    if (!bytes) length = 0;
    // The buffer was sized for the longest value of the result; this only guards it.
    if (length + 1 > Value.size()) Value.resize(length + 1);
    if (length > 0) std::memcpy(Value.data(), bytes, length);
    Value[length] = '\0';
    ValueLength = static_cast<std::int32_t>(length);
    // A freshly loaded value counts as unchanged.
    Changed = false;
}

void TZeilenLengthlist::Reset(std::size_t columnCount) {
    columns_ = columnCount;
    rows_.clear();
}

// Copies exactly the current column count of lengths, so the array must hold at least that many. A
// null array adds a row of zeros.
void TZeilenLengthlist::Add(const unsigned long* lengths) {
    std::vector<unsigned long> row(columns_, 0);
    if (lengths) std::copy(lengths, lengths + columns_, row.begin());
    rows_.push_back(std::move(row));
}

tMyTable::tMyTable(tSQL_database* session) : Session(session) {}

tMyTable::~tMyTable() = default;

// Does nothing once the structure is loaded. Otherwise it drops the old columns, fields and
// auto-increment name.
void tMyTable::LoadStructure() {
    if (StructureLoaded) return;
    ClearColumns();
    AutoIncColumn.clear();
}

std::int32_t tMyTable::RowCount() {
    return 0;
}

void tMyTable::Close() {}

std::int64_t tMyTable::LastInsertId() {
    return -1;
}

bool tMyTable::LoadRecord(const std::string&) {
    return false;
}

// Fields are cleared before Columns because each field holds a pointer to a column.
void tMyTable::ClearColumns() {
    Fields.clear();
    Columns.clear();
    StructureLoaded = false;
}

tFeld* tMyTable::FindField(const std::string& name) {
    // Set first, so every exit except a match leaves it true.
    FieldMissing = true;
    std::string column = UpperCase(name);
    std::string qualifier;
    // A name with a dot is split into a table qualifier and a column, for example "t.name" into T
    // and NAME. A name with a parenthesis is looked up whole as a computed column.
    if (column.find('.') != std::string::npos && column.find('(') == std::string::npos)
        qualifier = SplitOff(column, ".");
    std::size_t found = Columns.size();
    // Stops at the first match. An unqualified name takes the first column of that name from any
    // table.
    for (std::size_t i = 0; i < Columns.size() && found == Columns.size(); ++i) {
        const tSpalte& c = *Columns[i];
        if (c.UpperName != column) continue;
        if (qualifier.empty() || c.UpperTable == qualifier) found = i;
    }
    if (found == Columns.size() && !qualifier.empty()) {
        // A computed column of that name stands in for the qualified one.
        for (std::size_t i = 0; i < Columns.size() && found == Columns.size(); ++i) {
            if (Columns[i]->Table.empty() && Columns[i]->UpperName == column) found = i;
        }
    }
    if (found < Columns.size()) {
        FieldMissing = false;
        return FieldAt(found);
    }
    // The values after each "|" fill %a, %b and %c in turn. The %c line is added only when a
    // statement exists.
    const std::string statement = ReportedStatement();
    const std::string place;  // the focused control; no window below the window layer
    if (Session) {
        Session->ReportError(
            "Fehler Datenbankfrage.\r\n\r\nOrt: %a\r\n\r\nFeldname \"%b\" existiert nicht!" +
            std::string(statement.empty() ? "" : "\r\nSQL-Frage: \r\n%c") + "|" + place + "|" +
            (qualifier.empty() ? TableName : qualifier) + "." + column + "|" + statement);
    }
    AfterFieldMissing();
    return nullptr;
}

tFeld* tMyTable::FieldAt(std::size_t index) {
    return index < Fields.size() ? &Fields[index] : nullptr;
}

// A missing field gives empty text after the report. With firstLineOnly, "A\r\nB" becomes "A".
std::string tMyTable::FieldText(const std::string& name, bool firstLineOnly) {
    const tFeld* field = FindField(name);
    if (!field) return {};
    std::string text = FormatValue(*field);
    if (firstLineOnly) {
        const std::size_t cr = text.find('\r');
        if (cr != std::string::npos) text.erase(cr);
    }
    return text;
}

// An index out of range gives empty text and no report.
std::string tMyTable::ColumnText(std::size_t index) {
    const tFeld* field = FieldAt(index);
    return field ? FormatValue(*field) : std::string();
}

// Needs a non-null Column. Dates and date-times show "-" for values up to 0, while a time shows
// "-" only below 0, so 0 (midnight) is still printed.
std::string tMyTable::FormatValue(const tFeld& field) const {
    const tSpalte& column = *field.Column;
    switch (column.DataType) {
        case kTypeDate: {
            const double value = FieldDateTime(field);
            return value > 0 ? DateText(6, value) : "-";
        }
        case kTypeTime: {
            const double value = FieldDateTime(field);
            return value >= 0 ? DateText(11, value) : "-";
        }
        case kTypeDateTime: {
            const double value = FieldDateTime(field);
            return value > 0 ? DateText(2, value) : "-";
        }
        case kTypeFloat:
            return FormatFloatText(field.Text(), column.Decimals);
        case kTypeFixed:
            return field.ValueLength == 0 ? std::string()
                                          : FormatDecimalText(field.Text(), column.Decimals);
        default:
            return field.Text();
    }
}

double tMyTable::FieldDateTime(const tFeld& field) const {
    const std::string text = field.Text();
    // The literal "now()" stands for the current moment instead of being parsed.
    if (text == "now()") return NowDateTime();
    return ParseDateTimeText(text);
}

tmyQuery::tmyQuery(tSQL_database* session) : tMyTable(session) {
    // This name is used in missing-field reports when no qualifier was given.
    TableName = "query";
}

std::int32_t tmyQuery::RowCount() {
    return -1;
}

// A RowIndex of -1 makes Eof true until a row is reached.
void tmyQuery::Close() {
    ClearColumns();
    RowLengths.Reset(0);
    RowIndex = -1;
}

void tmyQuery::LoadRow() {}

bool tmyQuery::Execute(const std::string& statement, bool) {
    LastError.clear();
    Close();
    // Appends ";" only when it is missing, so "SELECT 1" becomes "SELECT 1;".
    StatementText = EndsWith(statement, ";") ? statement : statement + ";";
    return false;
}

std::int64_t tmyQuery::ChangedRows() {
    return -1;
}

std::string tmyQuery::IndexInfo(const std::string&, const std::string&) {
    return {};
}

bool tmyQuery::Eof() {
    // True before the first row and after the last one.
    return RowIndex < 0 || RowIndex >= RowCount();
}

// Moving past the last row closes the result, so Eof stays true from then on.
void tmyQuery::Next() {
    ++RowIndex;
    if (RowIndex < RowCount())
        LoadRow();
    else
        Close();
}

// Every value, the last one included, is followed by the separator, so rows a and b with "," give
// "a,b,". A failed Execute gives empty text.
std::string tmyQuery::CollectColumn(const std::string& statement, const std::string& separator) {
    std::string out;
    if (!Execute(statement, false)) return out;
    for (; !Eof(); Next()) out += ColumnText(0) + separator;
    return out;
}

std::string tmyQuery::ReportedStatement() const {
    return StatementText.empty() ? std::string() : FormatStatement(HideSecrets(StatementText));
}

// Sets the index to the last row, so the next Next moves past the end and closes the result.
void tmyQuery::AfterFieldMissing() {
    RowIndex = RowCount() - 1;
}

}  // namespace tavo
