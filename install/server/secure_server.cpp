#include "install/server/secure_server.h"

#include <fcntl.h>

#include <exception>
#include <memory>

#include "db/my_table.h"
#include "db/mysql_database.h"
#include "db/sql_database.h"
#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/text.h"
#include "install/server/server_port.h"
#include "platform/listening_socket.h"
#include "platform/service_manager.h"
#include "platform/unique_fd.h"
#include "services/service_wait.h"
#include "setup/installed_product.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

constexpr std::int64_t kFirstWaitMs = 2000;
constexpr std::int64_t kSecondWaitMs = 4000;
constexpr int kSilentAttempts = 2;

// The version's "major.minor", with the prefix some MariaDB servers send for old clients.
bool VersionNumbers(std::string version, int& major, int& minor) {
    if (StartsWith(version, "5.5.5-") && ContainsText("MariaDB", version)) version.erase(0, 6);
    const size_t dot = version.find('.');
    if (dot == 0 || dot == std::string::npos || !OnlyDigits(version.substr(0, dot))) return false;
    size_t end = dot + 1;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    if (end == dot + 1 || dot > 4 || end - dot > 5) return false;
    major = std::stoi(version.substr(0, dot));
    minor = std::stoi(version.substr(dot + 1, end - dot - 1));
    return true;
}

std::string Quoted(const std::string& text) {
    return "'" + EscapeValue(text) + "'";
}

constexpr std::int32_t kAccessDenied = 1045;
constexpr std::int32_t kAccessDeniedNoPassword = 1698;

bool AccessDenied(const tSQL_database& session) {
    return session.LastErrorNo == kAccessDenied || session.LastErrorNo == kAccessDeniedNoPassword;
}

pid_t ServiceProcess(const std::string& serviceName) {
    int error = 0;
    const auto manager = platform::OpenServiceManager(error);
    pid_t pid = 0;
    return manager && manager->ProcessId(serviceName, pid) == 0 ? pid : 0;
}

// One run of SecureServer: the session on the server's socket, the attempts and the check
// that the socket is the service's.
class ServerSecuring {
  public:
    explicit ServerSecuring(const SecureServerInput& input) : input_(input) {}

    SecureResult Run() {
        AddStep("Datenbankverbindung prüfen", kStepOpen);
        // Reached through the data folder opened without following links: a path of any
        // length fits the socket address, and no link planted there leads elsewhere.
        std::string folder = input_.dataFolder;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        folder_ = platform::UniqueFd(
            ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        socket_ = "/proc/self/fd/" + std::to_string(folder_.get()) + "/" + kServerSocketName;
        WaitForOwnServer(kFirstWaitMs);
        session_ = database_create(0);
        if (!session_) return SecureResult::Unreached;
        session_->Socket = socket_;
        session_->User = "root";
        if (!Attempt() && !refused_) {
            WaitForOwnServer(kSecondWaitMs);
            Attempt();
        }
        while (!ok_ && !refused_) {
            if (Attempt() || refused_) break;
            if (AskUser("Datenbankverbindung erneut prüfen?", kKindConfirmation, "J|N",
                        bi_Server) != 0)
                return SecureResult::Unreached;
        }
        if (refused_) return SecureResult::PasswordRefused;
        return SetRootAccess() ? SecureResult::Secured : SecureResult::NotSet;
    }

  private:
    bool Attempt() {
        ++attempts_;
        WriteLog("Versuch: %a|" + IntText(attempts_));
        session_->ShowErrors = attempts_ > kSilentAttempts;
        ok_ = OwnServerListens() && LogIn();
        AddStepResult(ok_);
        return ok_;
    }

    // A fresh server's root has no password yet; kept databases are entered with the
    // password as typed, or without one where their root never got one.
    bool LogIn() {
        session_->Password = input_.keptData ? input_.password : std::string();
        if (session_->Connect()) return true;
        if (!input_.keptData || !AccessDenied(*session_)) return false;
        session_->Password.clear();
        session_->ShowErrors = false;
        if (session_->Connect()) {
            WriteLog("root der vorhandenen Datenbanken hatte kein Passwort");
            return true;
        }
        refused_ = AccessDenied(*session_);
        return false;
    }

    // Only the server this setup started gets root's password: the socket must be served by
    // the service's own process, not by some other server that happens to answer there.
    bool OwnServerListens() {
        if (ServiceListens()) return true;
        const std::string reason = "Über %a antwortet nicht der Datenbankdienst %b.|" +
                                   input_.dataFolder + kServerSocketName + "|" + input_.serviceName;
        WriteLog(reason);
        if (session_->ShowErrors) ShowNoticeKind(reason, kKindError, bi_Server);
        return false;
    }

    bool ServiceListens() const {
        const pid_t pid = ServiceProcess(input_.serviceName);
        return pid > 0 && folder_.valid() && platform::SocketServedBy(socket_, pid);
    }

    // Waits as the server needs to come up, at most the time given (scaled in tests).
    void WaitForOwnServer(std::int64_t milliseconds) const {
        WaitForServiceState("den Socket des Datenbankdienstes " + input_.serviceName, milliseconds,
                            [this] { return ServiceListens(); });
    }

    bool SetRootAccess() {
        tmyQuery* const query = session_->RegisterObject(session_->NewQuery());
        if (!query) return false;
        if (input_.password.empty()) {
            // A database administrator without a password must never be reachable.
            AddStep("Ohne Passwort für root wird die Datenbank nicht geöffnet", kStepError);
            return false;
        }
        const std::string version = session_->ServerVersion();
        const RootStatements statements = RootAccountStatements(
            version, input_.password, RootHosts(*session_), !input_.tlsCaFile.empty());
        bool passwordSet = false;
        bool result = false;
        try {
            AddStep("Datenbankpasswort eintragen", kStepOpen);
            passwordSet = RunAll(*query, statements.password);
            AddStepResult(passwordSet);
            if (!passwordSet) {
                const std::string error = query->LastError;
                StopWithMessage(error, false);
                WriteLog("Fehler beim Setzen des Passwortes für root-user: %a|" + error);
                return false;
            }
            AddStep("Datenbank für alle PCs öffnen", kStepOpen);
            AddStepResult(RunAll(*query, statements.allHosts));
            AddStep("Rechte setzen", kStepOpen);
            if (query->Execute("FLUSH PRIVILEGES", true)) {
                result = true;
            } else {
                const std::string error = query->LastError;
                StopWithMessage(error, false);
                WriteLog("Fehler FLUSH PRIVILEGES: " + error);
            }
        } catch (const std::exception&) {
        }
        AddStepResult(result);
        // Account statements take effect at once; the old tables' updates only with FLUSH.
        return passwordSet && (result || UsesAccountStatements(version));
    }

    static bool RunAll(tmyQuery& query, const std::vector<std::string>& statements) {
        for (const std::string& statement : statements)
            if (!query.Execute(statement, true)) return false;
        return !statements.empty();
    }

    const SecureServerInput& input_;
    platform::UniqueFd folder_;
    std::string socket_;
    std::unique_ptr<tSQL_database> session_;
    int attempts_ = 0;
    bool ok_ = false;
    bool refused_ = false;
};

bool TcpServiceListens(const SecureServerInput& input) {
    const pid_t pid = ServiceProcess(input.serviceName);
    return pid > 0 && platform::ProcessAloneListensOn(pid, input.port);
}

}  // namespace

bool UsesAccountStatements(const std::string& serverVersion) {
    int major = 0, minor = 0;
    // A version that cannot be read is a current server: the old statements would fail there.
    if (!VersionNumbers(serverVersion, major, minor)) return true;
    if (ContainsText("MariaDB", serverVersion)) return major > 10 || (major == 10 && minor >= 4);
    return major > 5 || (major == 5 && minor >= 7);
}

bool IsLocalHost(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

RootStatements RootAccountStatements(const std::string& serverVersion, const std::string& password,
                                     const std::vector<std::string>& rootHosts, bool requireTls) {
    RootStatements statements;
    // Every PC reaches the server through this account: never in clear text where the server
    // speaks TLS.
    const std::string tls = requireTls ? " REQUIRE SSL" : "";
    const std::string account = Quoted(kProductAccount) + "@'%'";
    // Everything the product does in its database, and nothing on the server: no FILE,
    // SUPER, SHUTDOWN or GRANT for an account that every PC reaches.
    const std::string grant =
        std::string("GRANT ALL PRIVILEGES ON `") + kProductDatabaseName + "`.* TO " + account;
    if (!UsesAccountStatements(serverVersion)) {
        const std::string literal = "\"" + EscapeValue(password) + "\"";
        statements.password.push_back("UPDATE mysql.user SET mysql.user.Password=password(" +
                                      literal + ") WHERE mysql.user.user=\"root\"");
        statements.allHosts.push_back(
            "DELETE FROM mysql.user WHERE mysql.user.user=\"root\" AND mysql.user.host NOT IN "
            "(\"localhost\", \"127.0.0.1\", \"::1\")");
        statements.allHosts.push_back(grant + " IDENTIFIED BY " + Quoted(password) + tls);
        return statements;
    }
    for (const std::string& host : rootHosts)
        if (IsLocalHost(host))
            statements.password.push_back("ALTER USER 'root'@" + Quoted(host) + " IDENTIFIED BY " +
                                          Quoted(password));
    for (const std::string& host : rootHosts)
        if (!IsLocalHost(host)) statements.allHosts.push_back("DROP USER 'root'@" + Quoted(host));
    // An account kept from an earlier installation gets the password as typed and exactly
    // the rights above.
    statements.allHosts.push_back("CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY " +
                                  Quoted(password) + tls);
    statements.allHosts.push_back("ALTER USER " + account + " IDENTIFIED BY " + Quoted(password) +
                                  (requireTls ? tls : " REQUIRE NONE"));
    statements.allHosts.push_back("REVOKE ALL PRIVILEGES, GRANT OPTION FROM " + account);
    statements.allHosts.push_back(grant);
    return statements;
}

std::vector<std::string> RootHosts(tSQL_database& session) {
    std::vector<std::string> hosts;
    tmyQuery* const query = session.RegisterObject(session.NewQuery());
    if (!query) return hosts;
    std::string list = query->CollectColumn("SELECT Host FROM mysql.user WHERE User='root'", "\n");
    session.FreeObject(query);
    while (!list.empty()) hosts.push_back(SplitOff(list, "\n"));
    return hosts;
}

SecureResult SecureServer(const SecureServerInput& input) {
    return ServerSecuring(input).Run();
}

bool CheckNetworkLogin(const SecureServerInput& input) {
    AddStep("Anmeldung über das Netzwerk prüfen", kStepOpen);
    WaitForServiceState(
        "Port " + IntText(input.port) + " des Datenbankdienstes " + input.serviceName,
        kFirstWaitMs + kSecondWaitMs, [&input] { return TcpServiceListens(input); });
    const std::unique_ptr<tSQL_database> session = database_create(0);
    bool ok = false;
    if (session && TcpServiceListens(input)) {
        session->Host = kLoopbackAddress;
        session->Port = input.port;
        session->User = kProductAccount;
        session->Password = input.password;
        session->TlsCaFile = input.tlsCaFile;
        session->ShowErrors = false;
        ok = session->Connect();
        if (!ok) WriteLog("Anmeldung über das Netzwerk: " + session->LastError);
    } else {
        WriteLog("Auf Port %a antwortet nicht der Datenbankdienst %b.|" + IntText(input.port) +
                 "|" + input.serviceName);
    }
    AddStepResult(ok);
    return ok;
}

}  // namespace tavo
