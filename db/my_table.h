#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavo {

class tSQL_database;

// Internal data types of columns.
enum DataTypeCode : std::uint8_t {
    kTypeText = 1,
    kTypeSmallInt = 2,
    kTypeInteger = 3,
    kTypeBigInt = 4,
    kTypeFloat = 7,
    kTypeFixed = 8,
    kTypeDate = 11,
    kTypeTime = 12,
    kTypeDateTime = 13,
    kTypeYear = 14,
    kTypeLongData = 18,
    kTypeMemo = 19,
};

inline constexpr std::uint32_t kAutoIncrementFlag = 512;
inline constexpr std::size_t kFieldBufferSize = 513;

// One column as the library describes it.
struct tSpalte {
    std::int32_t Reserved = 0;
    std::int32_t MySQLType = 0;
    std::string Name;
    std::string Table;
    std::array<char, 512> DefaultValue{};  // up to 511 characters, zero-filled
    std::uint8_t DataType = kTypeText;
    std::int32_t Length = 0;
    std::int32_t MaxLength = 0;
    std::uint32_t Flags = 0;
    std::int32_t Index = 0;
    std::int32_t Decimals = 0;
    std::string UpperTable;
    std::string UpperName;

    void SetDefault(const char* value, std::size_t length);
};

// One column's value in the current row; the buffer is zero-terminated.
struct tFeld {
    explicit tFeld(const tSpalte* column, std::size_t bufferSize = kFieldBufferSize);

    const tSpalte* Column;
    std::vector<char> Value;
    std::int32_t ValueLength = 0;
    bool Changed = false;

    // Puts a value into the buffer (none: NULL, an empty value) and a zero byte after it.
    void Assign(const char* bytes, std::size_t length);
    std::string Text() const { return std::string(Value.data(), ValueLength); }
};

// The value lengths of every row of a result, one array of column-count lengths per row.
class TZeilenLengthlist {
  public:
    void Reset(std::size_t columnCount);
    void Add(const unsigned long* lengths);
    std::size_t ColumnCount() const { return columns_; }
    std::size_t Count() const { return rows_.size(); }
    const std::vector<unsigned long>& Row(std::size_t index) const { return rows_[index]; }

  private:
    std::size_t columns_ = 0;
    std::vector<std::vector<unsigned long>> rows_;
};

// The base of tables and queries: columns, the values of one row, lookup by name and the
// display text of a value.
class tMyTable {
  public:
    explicit tMyTable(tSQL_database* session);
    tMyTable(const tMyTable&) = delete;
    tMyTable& operator=(const tMyTable&) = delete;
    virtual ~tMyTable();

    tSQL_database* Session;
    std::string AutoIncColumn;
    std::string KeyColumn;
    std::string LastError;
    std::int64_t RecordId = -1;
    std::int32_t RecordState = 0;  // 1 after a record was not found
    std::vector<std::unique_ptr<tSpalte>> Columns;
    bool StructureLoaded = false;
    std::vector<tFeld> Fields;
    bool Registered = true;
    bool OwnedBySession = true;
    bool FieldMissing = false;
    std::string TableName;

    virtual void LoadStructure();
    virtual std::int32_t RowCount();
    virtual void Close();
    virtual std::int64_t LastInsertId();
    virtual bool LoadRecord(const std::string& excludedColumns);

    // The field of a column name ("t.name" only of table t, or of a computed column name);
    // none and a report when there is no such column.
    tFeld* FindField(const std::string& name);
    tFeld* FieldAt(std::size_t index);
    std::string FieldText(const std::string& name, bool firstLineOnly = false);
    std::string ColumnText(std::size_t index);
    // The value as the user reads it, by the column's type.
    std::string FormatValue(const tFeld& field) const;
    double FieldDateTime(const tFeld& field) const;

  protected:
    void ClearColumns();
    // The statement a missing field is reported with (empty for tables).
    virtual std::string ReportedStatement() const { return {}; }
    virtual void AfterFieldMissing() {}
};

// A query: one statement, its whole result and a current row.
class tmyQuery : public tMyTable {
  public:
    explicit tmyQuery(tSQL_database* session);

    std::int32_t RowIndex = -1;
    std::string StatementText;
    TZeilenLengthlist RowLengths;

    std::int32_t RowCount() override;
    void Close() override;
    virtual void LoadRow();
    // Prepares: clears the error, closes, adds ";" and keeps the statement. The base runs
    // nothing and answers false.
    virtual bool Execute(const std::string& statement, bool resultWhenNoRows);
    virtual std::int64_t ChangedRows();
    virtual std::string IndexInfo(const std::string& table, const std::string& column);

    bool Eof();
    void Next();
    // The first column of every row, each followed by separator.
    std::string CollectColumn(const std::string& statement, const std::string& separator);

  protected:
    std::string ReportedStatement() const override;
    void AfterFieldMissing() override;
};

// The holder NewQueryLong makes: its mode and its session.
class tQueryLong {
  public:
    tQueryLong(tSQL_database* session, std::uint8_t mode) : Session(session), Mode(mode) {}
    tSQL_database* Session;
    std::uint8_t Mode;
};

}  // namespace tavo
