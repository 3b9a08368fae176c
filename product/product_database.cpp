#include "product/product_database.h"

#include <memory>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

#include "db/client_library.h"
#include "db/my_table.h"
#include "db/mysql_database.h"
#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "install/program/login_data.h"
#include "payload/payload_frames.h"
#include "setup/installed_product.h"

namespace tavo {
namespace {

// The product's tables; MyISAM, so that every table has its data and index files.
struct TableDef {
    const char* name;
    const char* columns;
};

constexpr TableDef kTables[] = {
    {"adressen",
     "id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, firma VARCHAR(120), "
     "name VARCHAR(80), vorname VARCHAR(80), strasse VARCHAR(120), plz VARCHAR(10), "
     "ort VARCHAR(80), telefon VARCHAR(40), fax VARCHAR(40), email VARCHAR(120)"},
    {"termine",
     "id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, adresse INT UNSIGNED, "
     "beginn DATETIME, ende DATETIME, betreff VARCHAR(200), notiz TEXT"},
    {"korrespondenz",
     "id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, adresse INT UNSIGNED, "
     "art VARCHAR(20), datum DATETIME, betreff VARCHAR(200), inhalt MEDIUMTEXT"},
    {"nachrichten",
     "id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, adresse INT UNSIGNED, "
     "kanal VARCHAR(10), nummer VARCHAR(40), gesendet DATETIME, text TEXT"},
};

// The client library beside the program; the setup copy there carries one.
std::string PlaceClientLibrary(const std::string& programDir) {
    const std::string path = programDir + ClientLibraryFileName();
    if (FileExistsW(path)) return path;
    const std::string setup = programDir + platform::ExecutableName("tavosetup");
    if (!FileExistsW(setup)) return {};
    SetPayloadSourceFile(setup);
    Tframe_data_libmysql frame;
    const bool written = frame.Loaded() && frame.libmySQL.SaveToFile(path);
    SetPayloadSourceFile("");
    WriteLog("Client-Bibliothek aus " + setup + ": " + (written ? "ok" : "Fehler"));
    return written ? path : std::string();
}

struct Connection {
    std::unique_ptr<tmySql_database> session;
    ProductResult failure;
};

Connection Connect(const std::string& programDir) {
    Connection c;
    const std::string file = LoginFilePath(programDir);
    const auto login = ReadLoginData(file);
    if (!login) {
        c.failure.text = "Die Logindaten in " + file + " fehlen oder sind nicht lesbar.";
        return c;
    }
    const std::string library = PlaceClientLibrary(programDir);
    if (library.empty()) {
        c.failure.text =
            "Die Client-Bibliothek " + ClientLibraryFileName() + " fehlt in " + programDir + ".";
        return c;
    }
    auto session = std::make_unique<tmySql_database>();
    session->LibraryPath = library;
    session->Host = login->host;
    session->Port = login->port;
    session->User = login->user;
    session->Password = login->password;
    session->ShowErrors = false;
    if (!session->Connect()) {
        c.failure.text = "Keine Verbindung zum Datenbankserver " + login->host + ":" +
                         std::to_string(login->port) + " als " + login->user + ": " +
                         session->LastError;
        return c;
    }
    c.session = std::move(session);
    return c;
}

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

// One damaged table: the plain repair, and the repair from the table definition when the
// index cannot be used. A repair that lost records is no success.
struct TableRepair {
    bool repaired = false;
    std::string failure;  // German, empty when repaired
};

TableRepair RepairTable(tSQL_database& db, const std::string& table,
                        std::vector<std::string>& notes) {
    Answer repair = Ask(db, "REPAIR TABLE " + table);
    CollectNotes(table, repair, notes);
    if (!repair.ran || !Sound(repair.Verdict())) {
        repair = Ask(db, "REPAIR TABLE " + table + " USE_FRM");
        CollectNotes(table, repair, notes);
    }
    if (!repair.ran) return {false, "Tabelle " + table + " nicht repariert: " + db.LastError};
    if (!Sound(repair.Verdict()))
        return {false, "Tabelle " + table + " nicht repariert: " + repair.Verdict()};
    if (const auto rows = RowsChanged(repair); rows && rows->second < rows->first)
        return {false, "Tabelle " + table + " repariert, aber " +
                           std::to_string(rows->first - rows->second) + " von " +
                           std::to_string(rows->first) + " Datensätzen sind verloren."};
    return {true, {}};
}

std::string TablesText(int count) {
    return std::to_string(count) + (count == 1 ? " Tabelle" : " Tabellen");
}

ProductResult Failed(tSQL_database& session, const std::string& what) {
    return {false, what + ": " + session.LastError};
}

}  // namespace

ProductResult SetupDatabase(const std::string& programDir) {
    Connection c = Connect(programDir);
    if (!c.session) return c.failure;
    tmySql_database& db = *c.session;
    if (!db.CreateDatabase(kProductDatabase) || !db.UseDatabase(kProductDatabase))
        return Failed(db, std::string("Datenbank \"") + kProductDatabase + "\" nicht angelegt");
    for (const TableDef& table : kTables) {
        const std::string statement = std::string("CREATE TABLE IF NOT EXISTS ") + table.name +
                                      " (" + table.columns +
                                      ") ENGINE=MyISAM DEFAULT CHARSET=utf8mb4";
        if (!db.ExecSQL(statement))
            return Failed(db, std::string("Tabelle ") + table.name + " nicht angelegt");
    }
    return {true, std::string("Datenbank \"") + kProductDatabase + "\" mit " +
                      std::to_string(std::size(kTables)) + " Tabellen eingerichtet."};
}

ProductResult RepairDatabase(const std::string& programDir) {
    Connection c = Connect(programDir);
    if (!c.session) return c.failure;
    tmySql_database& db = *c.session;
    if (!db.UseDatabase(kProductDatabase))
        return Failed(db, std::string("Datenbank \"") + kProductDatabase + "\" fehlt");
    int repaired = 0;
    std::vector<std::string> failures;
    std::vector<std::string> notes;
    for (const TableDef& table : kTables) {
        const Answer check = Ask(db, std::string("CHECK TABLE ") + table.name);
        if (!check.ran) {
            failures.push_back(std::string("Tabelle ") + table.name +
                               " nicht geprüft: " + db.LastError);
            continue;
        }
        if (Sound(check.Verdict())) continue;
        CollectNotes(table.name, check, notes);
        const TableRepair result = RepairTable(db, table.name, notes);
        if (result.repaired)
            ++repaired;
        else
            failures.push_back(result.failure);
    }
    std::string text = std::string("Datenbank \"") + kProductDatabase + "\" geprüft, " +
                       TablesText(repaired) + " repariert.";
    for (const std::string& failure : failures) text += "\n" + failure;
    for (const std::string& note : notes) text += "\n" + note;
    return {failures.empty(), text};
}

}  // namespace tavo
