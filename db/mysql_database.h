#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/client_library.h"
#include "db/sql_database.h"

namespace tavo {

// The MySQL session: everything that goes through the client library. Without a connection
// nothing reaches the library; the operations fail as results instead.
class tmySql_database : public tSQL_database {
  public:
    MYSQL* Handle = nullptr;
    std::int64_t MaxAllowedPacketCache = -1;  // <= 0: not read yet
    bool LastPingResult = false;
    double LastPingTime = -1.0;  // date-time; far in the past

    tmySql_database();
    ~tmySql_database() override;

    std::string Rights() override;
    bool IsImplemented() const override;
    bool Connect() override;
    void Disconnect() override;
    bool IsConnected() override;
    void Shutdown() override;
    bool Ping() override;
    std::unique_ptr<tMyTable> NewTable(const std::string& name) override;
    std::unique_ptr<tmyQuery> NewQuery() override;
    bool ExecSQL(const std::string& statement) override;
    std::string HostInfo() override;
    std::string ServerVersion() override;
    std::string ClientInfo() override;
    std::string GetVariable(const std::string& name) override;
    bool SetVariable(const std::string& name, const std::string& value) override;
    std::int32_t ThreadId() override;
    std::int64_t MaxAllowedPacket() override;
    bool StartTransaction() override;
    bool Commit() override;
    bool Rollback() override;

    // The most times one statement is run again after connection losses that
    // OnConnectionLost claims to have repaired.
    static constexpr int kMaxConnectionLostReruns = 3;

  private:
    bool ReportLibraryState(ClientLibraryStateCode state);
    bool RunOnce(const std::string& statement);
    void RecordFailure(const std::string& statement);
    bool IsConnectionLost() const;
    bool RepairConnection();
    void FillVariableCache();

    bool repairing_ = false;  // OnConnectionLost runs; its statements do not loop again
};

// The text escaped for a quoted SQL literal (the client library's rules; the same rules
// without a library).
std::string EscapeValue(const std::string& text);

}  // namespace tavo
