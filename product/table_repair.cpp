#include "product/table_repair.h"

#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <utility>

#include "db/my_table.h"
#include "db/mysql_database.h"
#include "db/sql_database.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace tavo {
namespace {

// What CHECK and REPAIR answer: one row per message, the last one carries the verdict.
struct TableMessage {
    std::string type;  // status, info, note, warning, error
    std::string text;
};

struct Answer {
    bool ran = false;
    std::vector<TableMessage> messages;
    std::string Verdict() const { return messages.empty() ? std::string() : messages.back().text; }
};

Answer Ask(tSQL_database& db, const std::string& statement) {
    Answer answer;
    const std::unique_ptr<tmyQuery> query = db.NewQuery();
    answer.ran = query->Execute(statement, true);
    for (; answer.ran && !query->Eof(); query->Next())
        answer.messages.push_back({query->FieldText("Msg_type"), query->FieldText("Msg_text")});
    WriteLog(statement + ": " + (answer.ran ? answer.Verdict() : db.LastError));
    return answer;
}

bool Sound(const std::string& verdict) {
    return verdict == "OK" || verdict == "Table is already up to date";
}

// The first column of the first row; none when the statement failed (the reason stays in
// the session's LastError).
std::optional<std::string> Value(tSQL_database& db, const std::string& statement,
                                 std::size_t column = 0) {
    const std::unique_ptr<tmyQuery> query = db.NewQuery();
    if (!query->Execute(statement, false) || query->Eof()) return std::nullopt;
    return query->ColumnText(column);
}

std::string Quoted(const std::string& identifier) {
    std::string quoted = identifier;
    ReplaceAll(quoted, "`", "``");
    return "`" + quoted + "`";
}

// The server's "Number of rows changed from N to M": the records before and after.
std::optional<std::pair<long long, long long>> RowsChanged(const Answer& answer) {
    static const std::regex pattern("Number of rows changed from ([0-9]+) to ([0-9]+)");
    for (const TableMessage& message : answer.messages) {
        std::smatch match;
        if (std::regex_search(message.text, match, pattern))
            return std::make_pair(std::stoll(match[1]), std::stoll(match[2]));
    }
    return std::nullopt;
}

// Every message but the verdict of success, for the window and the log.
void CollectNotes(const std::string& table, const Answer& answer, std::vector<std::string>& notes) {
    for (const TableMessage& message : answer.messages)
        if (!(message.type == "status" && Sound(message.text)))
            notes.push_back("Tabelle " + table + " (" + message.type + "): " + message.text);
}

std::string LostText(const std::string& table, long long before, long long after) {
    return "Tabelle " + table + " repariert, aber " + std::to_string(before - after) + " von " +
           std::to_string(before) + " Datensätzen sind verloren.";
}

// MyISAM, Aria and the other engines that repair themselves.
TableRepair RepairInPlace(tSQL_database& db, const std::string& table,
                          std::vector<std::string>& notes) {
    TableRepair result{true, true};
    Answer repair = Ask(db, "REPAIR TABLE " + Quoted(table));
    CollectNotes(table, repair, notes);
    if (!repair.ran || !Sound(repair.Verdict())) {
        repair = Ask(db, "REPAIR TABLE " + Quoted(table) + " USE_FRM");
        CollectNotes(table, repair, notes);
    }
    if (!repair.ran)
        result.failure = "Tabelle " + table + " nicht repariert: " + db.LastError;
    else if (!Sound(repair.Verdict()))
        result.failure = "Tabelle " + table + " nicht repariert: " + repair.Verdict();
    else if (const auto rows = RowsChanged(repair); rows && rows->second < rows->first)
        result.failure = LostText(table, rows->first, rows->second);
    else
        result.repaired = true;
    return result;
}

// The records, read through the primary index alone: a damaged secondary index must not
// decide the count.
std::optional<long long> CountRows(tSQL_database& db, const std::string& table) {
    auto count = Value(db, "SELECT COUNT(*) FROM " + Quoted(table) + " FORCE INDEX (PRIMARY)");
    if (!count) count = Value(db, "SELECT COUNT(*) FROM " + Quoted(table));
    if (!count || count->empty() || !OnlyDigits(*count)) return std::nullopt;
    return std::stoll(*count);
}

struct IndexDefinition {
    std::string name;
    std::string definition;  // as SHOW CREATE TABLE writes it: "KEY `ort` (`ort`)"
};

// The secondary indexes from the table's definition, which stays readable however damaged
// the index files are.
std::vector<IndexDefinition> SecondaryIndexes(tSQL_database& db, const std::string& table) {
    std::vector<IndexDefinition> indexes;
    std::istringstream lines(Value(db, "SHOW CREATE TABLE " + Quoted(table), 1).value_or(""));
    static const std::regex pattern(
        R"(^\s*((?:UNIQUE |FULLTEXT |SPATIAL )?KEY `((?:[^`]|``)+)` .*?),?$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, pattern)) continue;
        std::string name = match[2];
        ReplaceAll(name, "``", "`");
        indexes.push_back({name, match[1]});
    }
    return indexes;
}

bool IdentifierChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether text names word on its own ("index ort", "Index 'ort'"), not as a part of another.
bool Names(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        if ((at == 0 || !IdentifierChar(text[at - 1])) &&
            (end == text.size() || !IdentifierChar(text[end])))
            return true;
    }
    return false;
}

// The indexes the check named; all of them when it named none.
std::vector<IndexDefinition> DamagedIndexes(const Answer& check,
                                            const std::vector<IndexDefinition>& indexes) {
    std::vector<IndexDefinition> damaged;
    for (const IndexDefinition& index : indexes)
        for (const TableMessage& message : check.messages)
            if (Names(message.text, index.name)) {
                damaged.push_back(index);
                break;
            }
    return damaged.empty() ? indexes : damaged;
}

// Made again from the records of the primary index.
bool RebuildIndexes(tSQL_database& db, const std::string& table,
                    const std::vector<IndexDefinition>& indexes) {
    for (const IndexDefinition& index : indexes) {
        if (!db.ExecSQL("ALTER TABLE " + Quoted(table) + " DROP INDEX " + Quoted(index.name)) ||
            !db.ExecSQL("ALTER TABLE " + Quoted(table) + " ADD " + index.definition))
            return false;
    }
    return !indexes.empty();
}

// InnoDB has no REPAIR: its table is rebuilt from the primary index, which holds the records.
TableRepair RepairInnoDb(tSQL_database& db, const std::string& table, const Answer& check,
                         std::vector<std::string>& notes) {
    TableRepair result{true, true};
    const std::optional<long long> before = CountRows(db, table);
    if (!before) {
        // The server's own words on it are among the notes of the check.
        result.failure = "Tabelle " + table + " nicht repariert: die Datensätze sind nicht lesbar.";
        return result;
    }
    if (db.ExecSQL("ALTER TABLE " + Quoted(table) + " FORCE")) {
        WriteLog("Tabelle " + table + " aus dem Primärindex neu aufgebaut");
    } else if (const auto damaged = DamagedIndexes(check, SecondaryIndexes(db, table));
               RebuildIndexes(db, table, damaged)) {
        for (const IndexDefinition& index : damaged)
            WriteLog("Tabelle " + table + ": Index " + index.name + " neu angelegt");
    } else {
        result.failure = "Tabelle " + table + " nicht repariert: " + db.LastError;
        return result;
    }
    const Answer again = Ask(db, "CHECK TABLE " + Quoted(table));
    const std::optional<long long> after = CountRows(db, table);
    notes.push_back("Tabelle " + table + ": " + std::to_string(*before) + " Datensätze vor, " +
                    (after ? std::to_string(*after) : std::string("?")) + " nach der Reparatur");
    if (!again.ran || !Sound(again.Verdict())) {
        CollectNotes(table, again, notes);
        result.failure = "Tabelle " + table +
                         " nicht repariert: " + (again.ran ? again.Verdict() : db.LastError);
    } else if (!after) {
        result.failure = "Tabelle " + table + " nicht repariert: " + db.LastError;
    } else if (*after < *before) {
        result.failure = LostText(table, *before, *after);
    } else {
        result.repaired = true;
    }
    return result;
}

}  // namespace

TableRepair CheckAndRepairTable(tSQL_database& db, const std::string& table,
                                std::vector<std::string>& notes) {
    const Answer check = Ask(db, "CHECK TABLE " + Quoted(table));
    if (!check.ran)
        return {false, false, false, "Tabelle " + table + " nicht geprüft: " + db.LastError};
    if (Sound(check.Verdict())) return {true, false, false, {}};
    CollectNotes(table, check, notes);
    const std::string engine =
        Value(db,
              "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
              "AND TABLE_NAME = '" +
                  EscapeValue(table) + "'")
            .value_or("");
    WriteLog("Tabelle " + table + ": Speicher-Engine " + engine);
    return LowerCase(engine) == "innodb" ? RepairInnoDb(db, table, check, notes)
                                         : RepairInPlace(db, table, notes);
}

}  // namespace tavo
