#pragma once

#include <string>
#include <vector>

namespace tavo {

class tSQL_database;

// What SecureServer needs to know: where the server was told to listen, the password the
// user chose for root, the service that runs it, the server's data folder (the server's
// socket lies there, in a folder of the service account alone) and whether that folder
// held databases before this installation.
struct SecureServerInput {
    std::string serverText;  // the host as entered
    int port = 0;
    std::string password;
    std::string serviceName;
    std::string dataFolder;  // with trailing "/"
    bool keptData = false;
    // The server's certificate authority (PEM) when it speaks TLS: the product's account
    // then requires TLS, and the network check verifies the server against it.
    std::string tlsCaFile;
};

// The server's socket in its data folder, as my.ini names it.
inline constexpr char kServerSocketName[] = "mysqld.sock";

enum class SecureResult {
    Secured,          // root has its password
    Unreached,        // no connection to the service's server (the user gave up)
    PasswordRefused,  // kept databases refuse root with the password as typed
    NotSet,           // connected, but the password could not be set
};

// Sets root's password, keeps root on this computer and gives the product its account for
// every PC (kProductAccount, with the same password and rights on the product's database
// alone), through the server's own socket, on the server the service runs and on no other.
// Tries to connect up to three times, then asks whether to try again. Kept databases are
// entered with the password as typed (or, where root still has none, without one); a
// password they refuse ends it, nothing changed. Reports through AddStep.
SecureResult SecureServer(const SecureServerInput& input);

// After the server was started again with its network: whether the product's account logs
// in over TCP with its password, on the service's own process. One step line.
bool CheckNetworkLogin(const SecureServerInput& input);

// The statements that give root its password and the product its account. Servers that keep
// their accounts in a view (MariaDB from 10.4, MySQL from 5.7) get account statements, one
// ALTER USER per local root account; older ones UPDATEs of the user table. root accounts for
// other hosts (an earlier installation opened root to every host) are dropped.
struct RootStatements {
    std::vector<std::string> password;  // root's, on this computer
    std::vector<std::string> allHosts;  // the product's account for every PC
};
bool UsesAccountStatements(const std::string& serverVersion);
RootStatements RootAccountStatements(const std::string& serverVersion, const std::string& password,
                                     const std::vector<std::string>& rootHosts,
                                     bool requireTls = false);
// The host names under which root is reached from this computer alone.
bool IsLocalHost(const std::string& host);

// The host names of root's accounts on a connected session.
std::vector<std::string> RootHosts(tSQL_database& session);

}  // namespace tavo
