/*
 * Creates or repairs the product database for its switches. Connect reads the login data beside
 * the program, makes sure the client library is there, and opens a TLS session; a failure returns
 * its German sentence instead of a session. SetupDatabase creates the database and the four MyISAM
 * tables of kTables with CREATE TABLE IF NOT EXISTS, so a repeated setup leaves existing tables as
 * they are. RepairDatabase checks every table through CheckAndRepairTable and gathers repairs,
 * failures and server notes into one text.
 */
#include "product/product_database.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "db/client_library.h"
#include "db/my_table.h"
#include "db/mysql_database.h"
#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "install/program/login_data.h"
#include "payload/payload_frames.h"
#include "product/table_repair.h"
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
    // programDir is joined without a separator, so it must end with one.
    const std::string path = programDir + ClientLibraryFileName();
    if (FileExistsW(path)) return path;
    const std::string setup = programDir + platform::ExecutableName("tavosetup");
    if (!FileExistsW(setup)) return {};
    // The payload frames read from the setup copy only while the library is written; the source is
    // set back right after.
    SetPayloadSourceFile(setup);
    Tframe_data_libmysql frame;
    // A frame that did not load, or a file that could not be written, leaves an empty path, which
    // Connect reports as a missing library.
    const bool written = frame.Loaded() && frame.libmySQL.SaveToFile(path);
    SetPayloadSourceFile("");
    WriteLog("Client-Bibliothek aus " + setup + ": " + (written ? "ok" : "Fehler"));
    return written ? path : std::string();
}

// Holds either a session or, when session is null, a failure whose ok stays false.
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
    // TLS wherever the server offers it; verified against the authority of the server the
    // setup installed, when it left one beside the login file.
    session->UseTls = true;
    if (const std::string ca = LoginCaFilePath(programDir); FileExistsW(ca))
        session->TlsCaFile = ca;
    // Errors are not shown; they stay in LastError, which the failure text quotes.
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

// Example: 1 gives "1 Tabelle", 0 and 3 give "0 Tabellen" and "3 Tabellen".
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
    // Either step failing stops before any table is made.
    if (!db.CreateDatabase(kProductDatabase) || !db.UseDatabase(kProductDatabase))
        return Failed(db, std::string("Datenbank \"") + kProductDatabase + "\" nicht angelegt");
    for (const TableDef& table : kTables) {
        // Table names and columns are fixed constants, so they are joined in without quoting.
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
    // Repair never creates the database; a missing one is reported as a failure.
    if (!db.UseDatabase(kProductDatabase))
        return Failed(db, std::string("Datenbank \"") + kProductDatabase + "\" fehlt");
    int repaired = 0;
    std::vector<std::string> failures;
    std::vector<std::string> notes;
    for (const TableDef& table : kTables) {
        // Every table is checked even after an earlier failure; a sound table counts neither as
        // repaired nor as failed.
        const TableRepair result = CheckAndRepairTable(db, table.name, notes);
        if (result.repaired)
            ++repaired;
        else if (!result.failure.empty())
            failures.push_back(result.failure);
    }
    std::string text = std::string("Datenbank \"") + kProductDatabase + "\" geprüft, " +
                       TablesText(repaired) + " repariert.";
    for (const std::string& failure : failures) text += "\n" + failure;
    for (const std::string& note : notes) text += "\n" + note;
    // Notes never decide the result; only failures do.
    return {failures.empty(), text};
}

}  // namespace tavo
