#pragma once

#include <cstdint>
#include <string>

#include "db/client_library.h"
#include "db/my_table.h"

namespace tavo {

class tmySql_database;

// The internal data type of a field type number of the client library; an unknown number
// is shown ("Datentyp %a unbekannt|") and read as text.
std::uint8_t MapFieldType(std::int32_t libraryType);

// A table of the server: its columns and one record by its auto-increment id.
class tmySQL_Table : public tMyTable {
  public:
    tmySQL_Table(tmySql_database* session, const std::string& name);

    void LoadStructure() override;
    std::int32_t RowCount() override;
    std::int64_t LastInsertId() override;
    bool LoadRecord(const std::string& excludedColumns) override;

  private:
    tmySql_database* db_;
};

// A query of the server: the whole result set stays in the library's memory while open.
class tmySQL_Query : public tmyQuery {
  public:
    explicit tmySQL_Query(tmySql_database* session);
    ~tmySQL_Query() override;

    MYSQL_RES* Result = nullptr;

    std::int32_t RowCount() override;
    void Close() override;
    void LoadRow() override;
    bool Execute(const std::string& statement, bool resultWhenNoRows) override;
    std::int64_t ChangedRows() override;
    std::string IndexInfo(const std::string& table, const std::string& column) override;

  private:
    void LogSuccess(std::uint32_t startTicks);
    void TakeColumns();
    void TakeRows();

    tmySql_database* db_;
    std::vector<MYSQL_ROW> rows_;
};

}  // namespace tavo
