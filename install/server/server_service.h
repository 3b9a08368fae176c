#pragma once

#include <string>

namespace tavo {

// The database server's service.
inline constexpr char kServerServiceName[] = "MySQL5";

// The server program and the parameters of its service: the server reads the settings of
// its own folder and no file of another installation.
std::string ServerProgram(const std::string& serverDir);
std::string ServerServiceParameters(const std::string& serverDir);

// Whether the registered service "MySQL5" is this folder's server under the account it must
// run as (the service account for a setup run as root, never root itself).
bool ServerRecordFits(const std::string& serverDir);
// Whether this folder's server already runs as the service.
bool OwnServerRuns(const std::string& serverDir);

// Registers the server as the automatically started service "MySQL5" and starts it unless
// it runs already. A record of another program or account is registered anew (and said so).
// Failures are error lines; the installation goes on.
void RegisterServerService(const std::string& serverDir);

// Stops the service and starts it again (its settings changed). True when it was started.
bool RestartServerService();

// A server whose root could not be secured: stopped, and its service removed so that it
// does not come back at the next boot. Step lines say so.
void WithdrawServerService();

}  // namespace tavo
