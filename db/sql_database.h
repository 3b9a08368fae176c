#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavo {

class tMyTable;
class tmyQuery;
class tQueryLong;
class tSQL_database;

// Called with the session when a statement failed because the connection is gone; it may
// connect again.
using TConnectionLostEvent = std::function<void(tSQL_database& session)>;

// A database session: one connection, the statements run on it and the table and query
// objects registered with it. The base knows no server; it holds the settings, logs,
// reports errors and runs the statements that are plain SQL. Failures are results: the
// operations answer false, empty or -1 and leave the reason in LastError.
class tSQL_database {
  public:
    bool UseVariableCache = false;
    std::string LastError;
    std::string LastStatement;  // the last failed statement, at most 1000 characters
    std::int32_t LastErrorNo = 0;
    // Objects: see RegisterObject.
    bool Connected = false;  // the base's answer to IsConnected
    std::vector<std::pair<std::string, std::string>> VariableCache;
    std::string TableListCache;
    std::string LibraryPath;
    std::string Host = "127.0.0.1";
    std::string User;
    std::string Password;  // never logged, never shown
    std::string LogCategory = "SQL";
    std::string CharacterSet;
    std::string Collation;
    std::int32_t Port = 3306;
    // A local socket to connect through instead of TCP (then Host and Port are not used).
    std::string Socket;
    // Over TCP: TLS where the server offers it; with a CA file (PEM) only to a server whose
    // certificate that authority signed for the host connected to.
    bool UseTls = false;
    std::string TlsCaFile;
    // Seconds the client waits for the connection, for an answer and for a write to go out
    // (0: the library's own, which waits for ever on a server that accepts and stays silent).
    std::int32_t ConnectTimeout = 10;
    std::int32_t ReadTimeout = 60;
    std::int32_t WriteTimeout = 60;
    bool ShowErrors = true;
    bool LogEnabled = true;
    std::string LogFile;
    bool Compression = false;
    std::string CurrentDatabase;
    std::uint8_t DatabaseType = 0;
    TConnectionLostEvent OnConnectionLost;
    double LastErrorTime = 0;

    tSQL_database();
    tSQL_database(const tSQL_database&) = delete;
    tSQL_database& operator=(const tSQL_database&) = delete;
    // Closes and frees the registered objects, last first, then disconnects.
    virtual ~tSQL_database();

    // The operations of the session, in the order of the original's method table.
    virtual std::string Rights();
    virtual bool IsImplemented() const;
    virtual bool Connect();
    virtual void Disconnect();
    virtual bool IsConnected();
    virtual void Shutdown();
    virtual bool CreateDatabase(const std::string& name);
    virtual bool DatabaseExists(const std::string& name);
    virtual bool Ping();
    virtual std::string ListDatabases();
    virtual std::string ListTables(bool useCache);
    // CleanIdentifier(name, true) as the table's name; none (and a report) when nothing is
    // left. The table is not registered; RegisterObject hands it to the session.
    virtual std::unique_ptr<tMyTable> OpenTable(const std::string& name);
    virtual std::unique_ptr<tMyTable> NewTable(const std::string& name);
    virtual bool PartitioningActive();
    virtual std::unique_ptr<tmyQuery> NewQuery();
    virtual std::unique_ptr<tQueryLong> NewQueryLong(std::uint8_t mode);
    virtual bool ExecSQL(const std::string& statement);
    virtual std::string HostInfo();
    virtual std::string ServerVersion();
    virtual std::string ClientInfo();
    virtual std::string GetVariable(const std::string& name);
    virtual bool SetVariable(const std::string& name, const std::string& value);
    virtual std::int32_t ThreadId();
    virtual std::int64_t MaxAllowedPacket();
    virtual bool StartTransaction();
    virtual bool Commit();
    virtual bool Rollback();

    bool UseDatabase(const std::string& name);
    // Switching the cache on empties it.
    void SetVariableCache(bool on);

    // Registering hands an object to the session: it is listed in Objects, and the session
    // closes and frees it when the session goes, unless it was taken back before.
    template <typename T>
    T* RegisterObject(std::unique_ptr<T> object) {
        T* const raw = object.get();
        if (raw) AddObject(std::move(object));
        return raw;
    }
    // Takes a registered object out of Objects and gives it back (none when not listed).
    std::unique_ptr<tMyTable> UnregisterObject(tMyTable* object);
    // Frees a registered object before the session goes.
    void FreeObject(tMyTable* object);
    const std::vector<std::unique_ptr<tMyTable>>& Objects() const { return objects_; }

    // One line of the session's log (when the session and the application log statements).
    void Log(const std::string& text);
    // Records the message (placeholders filled) as LastError, logs it and, with ShowErrors,
    // shows it.
    void ReportError(const std::string& message);

  protected:
    // Closes and frees the registered objects, last first.
    void ClearObjects();

  private:
    void AddObject(std::unique_ptr<tMyTable> object);

    std::vector<std::unique_ptr<tMyTable>> objects_;
};

// Makes a session: type 0 is the MySQL session; any other type is an internal error.
std::unique_ptr<tSQL_database> database_create(std::uint8_t type);

// The letters A-Z and a-z always; digits and "_" too, except while the result is still
// empty with noLeadingDigits; everything else dropped.
std::string CleanIdentifier(const std::string& text, bool noLeadingDigits);

}  // namespace tavo
