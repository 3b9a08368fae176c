/*
 * Connects as root without a password to a freshly started database server and, once the port is
 * shown to belong to the named service's process, gives root its password and opens root to every
 * host. ServerSecuring::Run waits for the service to listen, builds the session and makes attempts
 * through Attempt, which checks who owns the port before connecting, then hands over to
 * SetRootAccess. The statements come from RootAccountStatements, which picks user-table UPDATEs or
 * account statements by server version, and from RootHosts, which reads root's hosts over the same
 * session. Each outcome is reported through AddStep and AddStepResult.
 */
#include "wizard/secure_server.h"

#include <chrono>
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
#include "foundation/wait.h"
#include "platform/listening_socket.h"
#include "platform/service_manager.h"
#include "shell/step_list.h"
#include "shell/stop_with_message.h"

namespace tavo {
namespace {

// Upper bounds of the wait before the first attempt and before the retry; both go through
// ScaledServiceWait before use.
constexpr std::int64_t kFirstWaitMs = 2000;
constexpr std::int64_t kSecondWaitMs = 4000;
constexpr std::int64_t kPollMs = 100;
// Attempts up to this count run with ShowErrors off, so the first two failures only reach the log
// and dialogs start with the third.
constexpr int kSilentAttempts = 2;

// The version's "major.minor", with the prefix some MariaDB servers send for old clients.
bool VersionNumbers(std::string version, int& major, int& minor) {
    // The prefix is dropped only when "MariaDB" also appears, e.g. "5.5.5-10.4.12-MariaDB" becomes
    // "10.4.12-MariaDB" and reads as 10 and 4.
    if (StartsWith(version, "5.5.5-") && ContainsText("MariaDB", version)) version.erase(0, 6);
    const size_t dot = version.find('.');
    if (dot == 0 || dot == std::string::npos || !OnlyDigits(version.substr(0, dot))) return false;
    size_t end = dot + 1;
    while (end < version.size() && version[end] >= '0' && version[end] <= '9') ++end;
    // Rejects a missing minor and either part longer than four digits, which keeps both numbers
    // within stoi's range; "5.7.30" gives dot 1, end 3, so 5 and 7.
    if (end == dot + 1 || dot > 4 || end - dot > 5) return false;
    major = std::stoi(version.substr(0, dot));
    minor = std::stoi(version.substr(dot + 1, end - dot - 1));
    return true;
}

// Single-quoted literal with the text escaped, as the account statements need for host and
// password.
std::string Quoted(const std::string& text) {
    return "'" + EscapeValue(text) + "'";
}

// One run of SecureServer: the session, the attempts and the check that the port is the
// service's.
class ServerSecuring {
  public:
    // Holds a reference to the input, so the input must outlive the object; SecureServer's
    // temporary does.
    explicit ServerSecuring(const SecureServerInput& input) : input_(input) {}

    void Run() {
        AddStep("Datenbankverbindung prüfen", kStepOpen);
        WaitForOwnServer(kFirstWaitMs);
        // Without a session, Run ends before any attempt.
        session_ = database_create(0);
        if (!session_) return;
        // A host equal to this computer's name, compared case-insensitively, connects as
        // "localhost".
        session_->Host = LowerCase(input_.serverText) == LowerCase(AppInfo.ComputerName)
                             ? "localhost"
                             : input_.serverText;
        session_->Port = input_.port;
        session_->User = "root";
        // A new server's root has no password yet, so the connection uses an empty one.
        session_->Password.clear();
        // Up to three attempts run before the user is asked: one after the first wait, one after
        // the longer second wait, one in the loop.
        if (!Attempt()) {
            WaitForOwnServer(kSecondWaitMs);
            Attempt();
        }
        while (!ok_) {
            if (Attempt()) break;
            // Any answer other than 0 ends Run without touching root's account.
            if (AskUser("Datenbankverbindung erneut prüfen?", kKindConfirmation, "J|N",
                        bi_Server) != 0)
                return;
        }
        SetRootAccess();
    }

  private:
    bool Attempt() {
        ++attempts_;
        WriteLog("Versuch: %a|" + IntText(attempts_));
        session_->ShowErrors = attempts_ > kSilentAttempts;
        // The port check runs first, so Connect is only tried while the service's own process
        // alone listens there.
        ok_ = OwnServerListens() && session_->Connect();
        AddStepResult(ok_);
        return ok_;
    }

    // Only the server this setup started gets root's password: the port must be served by
    // the service's own process, not by some other server that happens to answer there.
    bool OwnServerListens() {
        if (ServiceListens()) return true;
        const std::string reason = "Auf Port %a antwortet nicht der Datenbankdienst %b.|" +
                                   IntText(input_.port) + "|" + input_.serviceName;
        WriteLog(reason);
        if (session_->ShowErrors) ShowNoticeKind(reason, kKindError, bi_Server);
        return false;
    }

    bool ServiceListens() const {
        int error = 0;
        // Each check opens the service manager anew; a missing manager, an unknown process id or
        // another listener all give false.
        const auto manager = platform::OpenServiceManager(error);
        pid_t pid = 0;
        return manager && manager->ProcessId(input_.serviceName, pid) == 0 &&
               platform::ProcessAloneListensOn(pid, input_.port);
    }

    // Waits as the server needs to come up, at most the time given (scaled in tests).
    void WaitForOwnServer(std::int64_t milliseconds) const {
        // The deadline is fixed once; polling stops early as soon as the service listens.
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(platform::ScaledServiceWait(milliseconds));
        while (std::chrono::steady_clock::now() < end && !ServiceListens())
            WaitMs(platform::ScaledServiceWait(kPollMs));
    }

    void SetRootAccess() {
        tmyQuery* const query = session_->RegisterObject(session_->NewQuery());
        if (!query) return;
        // With no password, root keeps its existing hosts and no statement runs.
        if (input_.password.empty()) {
            // A database administrator without a password must not be reachable from the
            // whole network.
            AddStep("Datenbank nicht für alle PCs geöffnet: root hat kein Passwort", kStepOpen);
            return;
        }
        const RootStatements statements =
            RootAccountStatements(session_->ServerVersion(), input_.password, RootHosts(*session_));
        bool result = false;
        try {
            AddStep("Datenbankpasswort eintragen", kStepOpen);
            // Every password statement must succeed; on failure the opening of root to all hosts
            // and FLUSH PRIVILEGES are skipped.
            const bool passwordSet = RunAll(*query, statements.password);
            AddStepResult(passwordSet);
            if (!passwordSet) {
                const std::string error = query->LastError;
                StopWithMessage(error, false);
                WriteLog("Fehler beim Setzen des Passwortes für root-user: %a|" + error);
                return;
            }
            AddStep("Datenbank für alle PCs öffnen", kStepOpen);
            // A failure here is only reported; FLUSH PRIVILEGES still runs.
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
    }

    static bool RunAll(tmyQuery& query, const std::vector<std::string>& statements) {
        for (const std::string& statement : statements)
            if (!query.Execute(statement, true)) return false;
        // An empty list counts as failure, e.g. no root hosts yields no ALTER USER and the
        // password step fails.
        return !statements.empty();
    }

    const SecureServerInput& input_;
    std::unique_ptr<tSQL_database> session_;
    int attempts_ = 0;
    bool ok_ = false;
};

}  // namespace

bool UsesAccountStatements(const std::string& serverVersion) {
    int major = 0, minor = 0;
    // A version that cannot be read is a current server: the old statements would fail there.
    if (!VersionNumbers(serverVersion, major, minor)) return true;
    // MariaDB switches at 10.4 ("10.3.x-MariaDB" gives false); other servers at 5.7 ("5.6.51"
    // false, "8.0.30" true).
    if (ContainsText("MariaDB", serverVersion)) return major > 10 || (major == 10 && minor >= 4);
    return major > 5 || (major == 5 && minor >= 7);
}

RootStatements RootAccountStatements(const std::string& serverVersion, const std::string& password,
                                     const std::vector<std::string>& rootHosts) {
    RootStatements statements;
    if (!UsesAccountStatements(serverVersion)) {
        // The old path quotes with double quotes, and its password UPDATE also sets every root
        // row's host to "%".
        const std::string literal = "\"" + EscapeValue(password) + "\"";
        statements.password.push_back("UPDATE mysql.user SET mysql.user.Password=password(" +
                                      literal + "),host=\"%\" WHERE mysql.user.user=\"root\"");
        statements.allHosts.push_back(
            "UPDATE mysql.user SET mysql.user.host=\"%\" WHERE mysql.user.user like \"root\"");
        return statements;
    }
    for (const std::string& host : rootHosts)
        statements.password.push_back("ALTER USER 'root'@" + Quoted(host) + " IDENTIFIED BY " +
                                      Quoted(password));
    // Creates root@'%' with the same password where it is missing, then grants it everything with
    // the grant option.
    statements.allHosts.push_back("CREATE USER IF NOT EXISTS 'root'@'%' IDENTIFIED BY " +
                                  Quoted(password));
    statements.allHosts.push_back("GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION");
    return statements;
}

std::vector<std::string> RootHosts(tSQL_database& session) {
    std::vector<std::string> hosts;
    tmyQuery* const query = session.RegisterObject(session.NewQuery());
    if (!query) return hosts;
    // CollectColumn joins the hosts with newlines; the loop splits them off one by one until the
    // text is empty.
    std::string list = query->CollectColumn("SELECT Host FROM mysql.user WHERE User='root'", "\n");
    session.FreeObject(query);
    while (!list.empty()) hosts.push_back(SplitOff(list, "\n"));
    return hosts;
}

void SecureServer(const SecureServerInput& input) {
    ServerSecuring(input).Run();
}

}  // namespace tavo
