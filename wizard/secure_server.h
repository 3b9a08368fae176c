#pragma once

#include <string>
#include <vector>

namespace tavo {

class tSQL_database;

// What SecureServer needs to know: where the server was told to listen, the password the
// user chose for root, and the service that runs it.
struct SecureServerInput {
    std::string serverText;  // the host as entered
    int port = 0;
    std::string password;
    std::string serviceName;
};

// Sets root's password and opens root to every host, on the server the service runs and on
// no other server that might answer on the port. Tries to connect up to three times, then
// asks whether to try again. Without a password root stays local. Reports through AddStep.
void SecureServer(const SecureServerInput& input);

// The statements that give root its password and open it to every host. Servers that keep
// their accounts in a view (MariaDB from 10.4, MySQL from 5.7) get account statements, one
// ALTER USER per existing root account; older ones the two UPDATEs of the user table.
struct RootStatements {
    std::vector<std::string> password;
    std::vector<std::string> allHosts;
};
bool UsesAccountStatements(const std::string& serverVersion);
RootStatements RootAccountStatements(const std::string& serverVersion, const std::string& password,
                                     const std::vector<std::string>& rootHosts);

// The host names of root's accounts on a connected session.
std::vector<std::string> RootHosts(tSQL_database& session);

}  // namespace tavo
