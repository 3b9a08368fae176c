/*
 * Implements the server-independent part of a session. Each server operation here is a stub that
 * answers false, empty, -1 or null, and a derived session such as the MySQL one overrides it. What
 * the base does itself is built on those operations: creating, switching and listing databases go
 * through ExecSQL or a query from NewQuery, and opening a table goes through CleanIdentifier and
 * NewTable. Registered objects live in objects_ and are closed last first when cleared. Log and
 * ReportError write messages under the session and application log switches, and database_create
 * makes the concrete session for a type number.
 */
#include "db/sql_database.h"

#include <algorithm>

#include "db/my_table.h"
#include "db/mysql_database.h"
#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/text.h"

namespace tavo {
namespace {

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigitOrUnderscore(char c) {
    return (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

tSQL_database::tSQL_database() = default;

// The derived session clears the objects and disconnects while it still is one.
tSQL_database::~tSQL_database() {
    ClearObjects();
}

void tSQL_database::ClearObjects() {
    // Pops from the back, so objects close in the reverse order of registration. Each object
    // leaves the list before Close and is freed at the end of its pass.
    while (!objects_.empty()) {
        std::unique_ptr<tMyTable> object = std::move(objects_.back());
        objects_.pop_back();
        object->Close();
        object->Registered = false;
    }
}

std::string tSQL_database::Rights() {
    return {};
}

bool tSQL_database::IsImplemented() const {
    return false;
}

bool tSQL_database::Connect() {
    return false;
}

void tSQL_database::Disconnect() {
    Log("disconnect");
}

bool tSQL_database::IsConnected() {
    return Connected;
}

void tSQL_database::Shutdown() {}

bool tSQL_database::CreateDatabase(const std::string& name) {
    // CurrentDatabase is set before the statement runs, so it names the database even when
    // creation fails. Character set and collation are added only when they are set.
    CurrentDatabase = name;
    std::string statement = "CREATE DATABASE IF NOT EXISTS " + name;
    if (!CharacterSet.empty()) statement += " CHARACTER SET " + CharacterSet;
    if (!Collation.empty()) statement += " COLLATE " + Collation;
    return ExecSQL(statement);
}

bool tSQL_database::DatabaseExists(const std::string& name) {
    // Both sides are wrapped in ";" so that only a whole name matches: the name "a" is not found
    // in ";ab;".
    return ContainsText(";" + name + ";", ";" + ListDatabases());
}

bool tSQL_database::Ping() {
    return false;
}

std::string tSQL_database::ListDatabases() {
    const std::unique_ptr<tmyQuery> query = NewQuery();
    if (!query) return {};
    // The names come back as one string, separated by ";".
    return query->CollectColumn("SHOW databases", ";");
}

std::string tSQL_database::ListTables(bool useCache) {
    // An empty cache is never trusted, so a server without tables is asked again on every call.
    if (useCache && !TableListCache.empty()) return TableListCache;
    const std::unique_ptr<tmyQuery> query = NewQuery();
    if (!query) return {};
    TableListCache = query->CollectColumn("SHOW tables", ";");
    return TableListCache;
}

std::unique_ptr<tMyTable> tSQL_database::OpenTable(const std::string& name) {
    // The only report is when nothing is left; other dropped characters pass silently, so
    // "my-table" opens "mytable".
    const std::string cleaned = CleanIdentifier(name, true);
    if (cleaned.empty()) {
        ReportError("Tabellenname ungültig: %a|" + name);
        return nullptr;
    }
    std::unique_ptr<tMyTable> table = NewTable(cleaned);
    // The returned table belongs to the caller until RegisterObject hands it to the session.
    if (table) table->Registered = false;
    return table;
}

std::unique_ptr<tMyTable> tSQL_database::NewTable(const std::string&) {
    return nullptr;
}

bool tSQL_database::PartitioningActive() {
    const std::unique_ptr<tmyQuery> query = NewQuery();
    if (!query || !query->Execute("SHOW plugins", false)) return false;
    // The first plugin row named partition decides the answer; without such a row the answer is
    // false.
    for (; !query->Eof(); query->Next()) {
        if (LowerCase(query->FieldText("name")) != "partition") continue;
        return LowerCase(query->FieldText("status")) == "active";
    }
    return false;
}

std::unique_ptr<tmyQuery> tSQL_database::NewQuery() {
    return nullptr;
}

std::unique_ptr<tQueryLong> tSQL_database::NewQueryLong(std::uint8_t mode) {
    return std::make_unique<tQueryLong>(this, mode);
}

bool tSQL_database::ExecSQL(const std::string&) {
    return false;
}

std::string tSQL_database::HostInfo() {
    return {};
}

std::string tSQL_database::ServerVersion() {
    return {};
}

std::string tSQL_database::ClientInfo() {
    return {};
}

std::string tSQL_database::GetVariable(const std::string&) {
    return {};
}

bool tSQL_database::SetVariable(const std::string&, const std::string&) {
    return false;
}

std::int32_t tSQL_database::ThreadId() {
    return -1;
}

std::int64_t tSQL_database::MaxAllowedPacket() {
    // Without a server, the assumed packet limit is one million bytes.
    return 1000000;
}

bool tSQL_database::StartTransaction() {
    return false;
}

bool tSQL_database::Commit() {
    return false;
}

bool tSQL_database::Rollback() {
    return false;
}

bool tSQL_database::UseDatabase(const std::string& name) {
    // As with CreateDatabase, the name is recorded even when USE fails.
    CurrentDatabase = name;
    return ExecSQL("USE " + name + ";");
}

void tSQL_database::SetVariableCache(bool on) {
    UseVariableCache = on;
    if (on) VariableCache.clear();
}

void tSQL_database::AddObject(std::unique_ptr<tMyTable> object) {
    object->Registered = true;
    objects_.push_back(std::move(object));
}

std::unique_ptr<tMyTable> tSQL_database::UnregisterObject(tMyTable* object) {
    // Objects are found by pointer identity; an unlisted pointer gives null and changes nothing.
    const auto it = std::find_if(objects_.begin(), objects_.end(),
                                 [object](const auto& o) { return o.get() == object; });
    if (it == objects_.end()) return nullptr;
    std::unique_ptr<tMyTable> taken = std::move(*it);
    objects_.erase(it);
    taken->Registered = false;
    return taken;
}

void tSQL_database::FreeObject(tMyTable* object) {
    std::unique_ptr<tMyTable> taken = UnregisterObject(object);
    // The object is closed here and then destroyed when taken leaves scope; an unlisted object is
    // left untouched.
    if (taken) taken->Close();
}

void tSQL_database::Log(const std::string& text) {
    // Both the session's switch and the application's switch must be on. TranslateText fills in
    // the placeholders before the line is written.
    if (!LogEnabled || !AppInfo.SqlLogEnabled) return;
    const std::string line = TranslateText(text);
    if (LogFile.empty())
        WriteLogTagged(LogCategory, line, 0);
    else
        AppendToLogFile(LogFile, LogCategory, line);
}

void tSQL_database::ReportError(const std::string& message) {
    // LastError and the log get the translated text, while the notice is given the raw message
    // with its placeholders.
    LastError = TranslateText(message);
    Log(LastError);
    if (ShowErrors) ShowNoticeKind(message, 0, bi_Server_red);
}

std::unique_ptr<tSQL_database> database_create(std::uint8_t type) {
    if (type != 0) {
        ReportInternalError("database_create typ existiert nicht.");
        return nullptr;
    }
    auto session = std::make_unique<tmySql_database>();
    session->DatabaseType = 0;
    return session;
}

std::string CleanIdentifier(const std::string& text, bool noLeadingDigits) {
    std::string out;
    for (const char c : text) {
        // With noLeadingDigits, "1_ab-c2" drops 1 and _ while out is still empty, keeps a and b,
        // drops -, then keeps c and 2, giving "abc2".
        if (IsLetter(c) || (IsDigitOrUnderscore(c) && !(noLeadingDigits && out.empty()))) out += c;
    }
    return out;
}

}  // namespace tavo
