/*
 * Drives one MySQL connection through a client library that is loaded at run time. Connect checks
 * the library, sets the protocol, character set, TLS and time-outs, and then connects on a helper
 * thread while window messages keep running. ExecSQL runs statements through RunOnce. On failure
 * it records an error text with secrets hidden, retries once after flushing tables when the server
 * is out of file resources, and for lost-connection errors asks the owner to reconnect a bounded
 * number of times. Ping results, variables and max_allowed_packet are cached, and Disconnect
 * resets these caches.
 */
#include "db/mysql_database.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <vector>

#include "db/mysql_tables.h"
#include "db/statement_text.h"
#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "foundation/process_messages.h"
#include "foundation/text.h"
#include "platform/names.h"

namespace tavo {
namespace {

// Two seconds in the day units NowDateTime uses, so Ping asks the server at most about once every
// two seconds.
constexpr double kPingCacheDays = 2.0 / 86400.0;
// Recorded when there is no handle at all, so IsConnectionLost treats that case like a lost
// server.
constexpr std::int32_t kServerGone = 2006;  // the library's number for a lost connection

const TClientLibraryEntries& Lib() {
    return ClientLibraryEntries();
}

std::string LibraryFileName() {
    return platform::LibraryName("libmysql");
}

std::string TextOf(const char* text) {
    return text ? std::string(text) : std::string();
}

void SetTimeout(MYSQL* mysql, mysql_option option, std::int32_t seconds) {
    // Zero or a negative number leaves the library's own time-out in place.
    if (seconds <= 0) return;
    const auto value = static_cast<unsigned int>(seconds);
    Lib().mysql_options(mysql, option, &value);
}

// The connect may wait for a silent server up to its time-outs. It runs beside the window's
// thread, which lets its messages run meanwhile, so the window repaints and a close request
// or a termination signal is seen. Only that call touches the handle while it runs.
MYSQL* ConnectKeepingWindowAlive(const std::function<MYSQL*()>& connect) {
    // Polls every 25 ms. get() returns the handle or null, or rethrows whatever the connect call
    // threw.
    auto pending = std::async(std::launch::async, connect);
    while (pending.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready)
        ProcessMessages();
    return pending.get();
}

bool IsNumberOnly(const std::string& value) {
    // Empty text does not count as a number.
    return !value.empty() && OnlyDigits(value);
}

// The escaping rules of the client library, for when none is loaded.
std::string EscapeWithoutLibrary(const std::string& text) {
    // Each special byte becomes a backslash sequence, for example O'Brien becomes O\'Brien. Ctrl-Z
    // becomes \Z.
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\0':
                out += "\\0";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\x1a':
                out += "\\Z";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

tmySql_database::tmySql_database() = default;

tmySql_database::~tmySql_database() {
    // Objects are cleared while the connection still exists, and only then is the handle closed.
    ClearObjects();
    Disconnect();
}

// Reads the first row of SHOW GRANTS, drops "GRANT ", cuts at " ON " and removes the space after
// each comma. For example, "GRANT SELECT, INSERT ON db.* TO u" gives "SELECT,INSERT". Any "ALL
// PRI…" gives "ALL". A failed query gives empty text.
std::string tmySql_database::Rights() {
    const std::unique_ptr<tmyQuery> query = NewQuery();
    if (!query->Execute("SHOW GRANTS", false)) return {};
    std::string grant = query->ColumnText(0);
    if (StartsWithCI(grant, "GRANT")) grant.erase(0, 6);
    const std::size_t on = grant.find(" ON ");
    if (on != std::string::npos) grant.erase(on);
    ReplaceAll(grant, ", ", ",");
    if (StartsWithCI(grant, "ALL PRI")) return "ALL";
    return grant;
}

bool tmySql_database::IsImplemented() const {
    return true;
}

// Only Ready lets Connect go on. Every other state is reported and makes it stop.
bool tmySql_database::ReportLibraryState(ClientLibraryStateCode state) {
    switch (state) {
        case ClientLibraryStateCode::Ready:
            return true;
        case ClientLibraryStateCode::NotFound:
            ReportError("Datei %a nicht gefunden|" + LibraryFileName());
            return false;
        case ClientLibraryStateCode::Incomplete: {
            const auto info = Lib().mysql_get_client_info;
            ReportError(LibraryFileName() +
                        "-Inkompatiblität festgestellt. Kann zu Problemen führen. Client DLL "
                        "Info: " +
                        (info ? TextOf(info()) : std::string()));
            return false;
        }
        default:
            ReportError(
                "Datei %a Problem - bitte sicherstellen, dass die richtige DLL vorhanden "
                "ist.|" +
                LibraryFileName());
            return false;
    }
}

bool tmySql_database::Connect() {
    // Cleared on every attempt, even one that then fails.
    TableListCache.clear();
    ClientLibraryStateCode state = ClientLibraryState();
    // Loads the library only when it is neither Ready nor Incomplete, so an incomplete library is
    // not loaded again.
    if (state != ClientLibraryStateCode::Ready && state != ClientLibraryStateCode::Incomplete)
        state = LoadClientLibrary(LibraryPath);
    if (!ReportLibraryState(state)) return false;
    Log(LibraryFileName() + " bereit");
    // Logs only whether a password is set, never the password itself.
    Log("Host: " + (Socket.empty() ? Host + ":" + IntText(Port) : "Socket " + Socket) +
        " User:" + User + " Pwd:" + YesNoText(!Password.empty()) +
        " Compression:" + (Compression ? "yes" : "no") + " TLS:" +
        (!TlsCaFile.empty() ? "geprüft"
         : UseTls           ? "ja"
                            : "nein"));
    if (Host.empty()) {
        ReportError("MYsql.connect: Servername fehlt");
        return false;
    }
    // A second Connect replaces the connection instead of reusing its memory.
    if (Handle) Disconnect();
    MYSQL* const mysql = Lib().mysql_init(nullptr);
    if (!mysql) {
        ReportError("mysql_init problem");
        return false;
    }
    // "localhost" means the network on the original platform; here it would mean the
    // system server's socket, which is not the server the session was told to use.
    const bool local = !Socket.empty();
    // With a socket set, the protocol is forced to socket, otherwise to TCP, so the library does
    // not choose by host name.
    const unsigned int protocol = local ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
    Lib().mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    Lib().mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // TLS is used only over TCP. A CA file turns on both encryption and server-certificate
    // checking, while UseTls alone only enforces encryption.
    if (!local && (UseTls || !TlsCaFile.empty())) {
        const my_bool on = 1;
        Lib().mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &on);
        if (!TlsCaFile.empty()) {
            Lib().mysql_options(mysql, MYSQL_OPT_SSL_CA, TlsCaFile.c_str());
            Lib().mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        }
    }
    SetTimeout(mysql, MYSQL_OPT_CONNECT_TIMEOUT, ConnectTimeout);
    SetTimeout(mysql, MYSQL_OPT_READ_TIMEOUT, ReadTimeout);
    SetTimeout(mysql, MYSQL_OPT_WRITE_TIMEOUT, WriteTimeout);
    // ConnectKeepingWindowAlive waits until the call returns, so the references this lambda
    // captures stay in scope for the whole call.
    Handle = ConnectKeepingWindowAlive([&] {
        // A socket connection passes "localhost", port 0 and the socket path. A TCP connection
        // passes Host and Port with an empty socket. No database is selected here.
        return Lib().mysql_real_connect(
            mysql, local ? "localhost" : Host.c_str(), User.c_str(), Password.c_str(), "",
            local ? 0u : static_cast<unsigned int>(Port), local ? Socket.c_str() : "",
            Compression ? CLIENT_COMPRESS : 0);
    });
    if (!Handle) {
        // The error is read from the init structure before mysql_close frees it. LastStatement is
        // cleared because no statement was involved.
        LastError = TextOf(Lib().mysql_error(mysql));
        LastErrorNo = static_cast<std::int32_t>(Lib().mysql_errno(mysql));
        LastStatement.clear();
        Lib().mysql_close(mysql);
        ReportError(
            "Der Datenbankserver wurde nicht gefunden oder falscher Benutzername.\r\n\r\n"
            "genauer Grund: Fehler %a\r\n%b|" +
            GroupedInt(LastErrorNo, true) + "|" + LastError);
        return false;
    }
    Connected = true;
    Log("verbunden -  ThreadID:" + IntText(ThreadId()) +
        " mysql_thread_safe:" + (Lib().mysql_thread_safe() == 1 ? "yes" : "no"));
    // A ping time of -1 is far from any current time, so the Ping below always asks the server.
    LastPingTime = -1.0;
    Ping();
    return true;
}

void tmySql_database::Disconnect() {
    // Checks for the close entry because the library may never have been loaded. Nulling the
    // handle makes a second Disconnect do nothing.
    if (Handle && Lib().mysql_close) Lib().mysql_close(Handle);
    Handle = nullptr;
    Connected = false;
    LastPingResult = false;
    LastPingTime = -1.0;
    MaxAllowedPacketCache = -1;
    tSQL_database::Disconnect();
}

bool tmySql_database::IsConnected() {
    // Goes through Ping, so the answer can be up to two seconds old.
    return Ping();
}

void tmySql_database::Shutdown() {
    if (Handle) Lib().mysql_shutdown(Handle, SHUTDOWN_DEFAULT);
}

bool tmySql_database::Ping() {
    if (!Handle) return false;
    const double now = NowDateTime();
    // fabs also refreshes the answer when the clock has stepped back. A ping at t and another at
    // t+1 s reuse the first result, while one at t+3 s asks the server.
    if (std::fabs(now - LastPingTime) <= kPingCacheDays) return LastPingResult;
    LastPingTime = now;
    LastPingResult = Lib().mysql_ping(Handle) == 0;
    return LastPingResult;
}

std::unique_ptr<tMyTable> tmySql_database::NewTable(const std::string& name) {
    auto table = std::make_unique<tmySQL_Table>(this, name);
    // Marked unregistered; the caller owns the object through the returned pointer.
    table->Registered = false;
    return table;
}

std::unique_ptr<tmyQuery> tmySql_database::NewQuery() {
    auto query = std::make_unique<tmySQL_Query>(this);
    query->Registered = false;
    return query;
}

bool tmySql_database::RunOnce(const std::string& statement) {
    // No handle counts as a failure. The stored error is cleared only on success.
    if (!Handle || Lib().mysql_query(Handle, statement.c_str()) != 0) return false;
    LastError.clear();
    LastErrorNo = 0;
    return true;
}

void tmySql_database::RecordFailure(const std::string& statement) {
    std::vector<std::string> secrets;
    // The secret values found in the statement are also hidden in the server's error text. The
    // stored statement is cut to 1000 characters.
    LastStatement = ShortenText(HideSecrets(statement, &secrets), 1000);
    if (Handle) {
        LastError = HideValues(TextOf(Lib().mysql_error(Handle)), secrets) +
                    " ThreadID:" + IntText(ThreadId());
        LastErrorNo = static_cast<std::int32_t>(Lib().mysql_errno(Handle));
    } else {
        LastError = "Keine Verbindung zum Datenbankserver";
        LastErrorNo = kServerGone;
    }
    LastErrorTime = NowDateTime();
    Log("error:" + GroupedInt(LastErrorNo, true) + " " + LastError + " Query:" + LastStatement);
}

bool tmySql_database::IsConnectionLost() const {
    switch (LastErrorNo) {
        // These error numbers are treated as a lost connection and may trigger a repair in
        // ExecSQL.
        case 1046:
        case 1053:
        case 1317:
        case 2006:
        case 2013:
            return true;
        default:
            return false;
    }
}

// Lets the owner reconnect; whether the session is connected again afterwards.
bool tmySql_database::RepairConnection() {
    Log(Host + ".OnConnectionLost");
    // While this is set, ExecSQL calls made by the handler or by UseDatabase fail without starting
    // a second repair.
    repairing_ = true;
    OnConnectionLost(*this);
    const bool connected = IsConnected();
    // Selects the database again, because a new connection starts without one.
    if (connected && !CurrentDatabase.empty()) UseDatabase(CurrentDatabase);
    repairing_ = false;
    if (!connected) Log(Host + ".not connected");
    return connected;
}

bool tmySql_database::ExecSQL(const std::string& statement) {
    bool flushed = false;
    int reruns = 0;
    for (;;) {
        if (RunOnce(statement)) return true;
        RecordFailure(statement);
        // Error 23 gets one extra attempt after FLUSH tables, and only once per ExecSQL call.
        if (LastErrorNo == 23 && !flushed && Handle) {
            // Out of file resources: closing the open tables frees them; one more attempt.
            flushed = true;
            Lib().mysql_query(Handle, "FLUSH tables;");
            continue;
        }
        // Gives up on any error other than a lost connection, when no handler is set, or when a
        // repair is already running.
        if (!IsConnectionLost() || !OnConnectionLost || repairing_) return false;
        // A statement that keeps losing the connection runs at most kMaxConnectionLostReruns + 1
        // times, not counting the flush retry.
        if (reruns == kMaxConnectionLostReruns) {
            Log(Host + ".OnConnectionLost: Anweisung " + IntText(reruns) +
                " mal wiederholt, aufgegeben");
            return false;
        }
        ++reruns;
        if (!RepairConnection()) return false;
    }
}

std::string tmySql_database::HostInfo() {
    return Handle ? TextOf(Lib().mysql_get_host_info(Handle)) : std::string();
}

std::string tmySql_database::ServerVersion() {
    return GetVariable("Version");
}

std::string tmySql_database::ClientInfo() {
    const auto info = Lib().mysql_get_client_info;
    return info ? TextOf(info()) : std::string();
}

// Names are stored in lower case. A failed query leaves the cache empty, so the next GetVariable
// tries to fill it again.
void tmySql_database::FillVariableCache() {
    const std::unique_ptr<tmyQuery> query = NewQuery();
    if (!query->Execute("SHOW variables", false)) return;
    for (; !query->Eof(); query->Next())
        VariableCache.emplace_back(LowerCase(query->ColumnText(0)), query->ColumnText(1));
}

// Case-insensitive. A name that is not in the cache, or any name when the cache is off, is asked
// for directly, and the value comes from the second column of the first row.
std::string tmySql_database::GetVariable(const std::string& name) {
    const std::string lower = LowerCase(name);
    if (UseVariableCache) {
        if (VariableCache.empty()) FillVariableCache();
        for (const auto& [key, value] : VariableCache) {
            if (key == lower) return value;
        }
    }
    const std::unique_ptr<tmyQuery> query = NewQuery();
    if (!query->Execute("SHOW variables like \"" + EscapeValue(lower) + "\"", false)) return {};
    return query->ColumnText(1);
}

bool tmySql_database::SetVariable(const std::string& name, const std::string& value) {
    const std::string lower = LowerCase(name);
    // Empty text and all-digit text go unquoted, so "100" gives SET x=100 and "abc" gives SET
    // x="abc".
    const bool quoted = !value.empty() && !IsNumberOnly(value);
    const std::string used = quoted ? "\"" + value + "\"" : value;
    const std::unique_ptr<tmyQuery> query = NewQuery();
    const bool ok = query->Execute("SET " + lower + "=" + used, true);
    Log("Globale Variable setzen:" + lower + "=" + used + " ->" + YesNoText(ok));
    // Only an entry already in the cache is updated, and only after the SET succeeded.
    if (ok && UseVariableCache) {
        for (auto& [key, cached] : VariableCache) {
            if (key != lower) continue;
            cached = value;
            break;
        }
    }
    return ok;
}

std::int32_t tmySql_database::ThreadId() {
    if (!Handle) return -1;
    return static_cast<std::int32_t>(Lib().mysql_thread_id(Handle));
}

std::int64_t tmySql_database::MaxAllowedPacket() {
    // Only a positive value is cached. Text that is not wholly a number gives 0, which is asked
    // for again on the next call, while "67108864" is cached as 67108864.
    if (MaxAllowedPacketCache > 0) return MaxAllowedPacketCache;
    const std::string text = GetVariable("max_allowed_packet");
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) value = 0;
    MaxAllowedPacketCache = value;
    return value;
}

bool tmySql_database::StartTransaction() {
    return ExecSQL("start transaction");
}

bool tmySql_database::Commit() {
    return ExecSQL("commit");
}

bool tmySql_database::Rollback() {
    return ExecSQL("rollback");
}

// Escapes through the library only when its escape, init and close entries are all loaded, and
// otherwise by the same rules by hand.
std::string EscapeValue(const std::string& text) {
    const TClientLibraryEntries& lib = Lib();
    if (!lib.mysql_escape_string || !lib.mysql_init || !lib.mysql_close)
        return EscapeWithoutLibrary(text);
    // The library sets up its character sets with the first connection structure; before
    // that its escape function reads a null table.
    MYSQL* const initialised = lib.mysql_init(nullptr);
    if (!initialised) return EscapeWithoutLibrary(text);
    lib.mysql_close(initialised);
    // Each byte can double, and one more byte holds the terminator, so "ab'" needs at most 7
    // bytes. The returned length marks the end of the escaped text.
    std::vector<char> buffer(text.size() * 2 + 1, '\0');
    const unsigned long length = lib.mysql_escape_string(buffer.data(), text.data(), text.size());
    return std::string(buffer.data(), length);
}

}  // namespace tavo
