#pragma once

#include <string>

namespace tavo {

// The database server's service.
inline constexpr char kServerServiceName[] = "MySQL5";

// The server program and the parameters of its service: the server reads the settings of
// its own folder and no file of another installation.
std::string ServerProgram(const std::string& serverDir);
std::string ServerServiceParameters(const std::string& serverDir);

// Registers the server as the automatically started service "MySQL5" unless it is
// registered already, and starts it. Failures are error lines; the installation goes on.
void RegisterServerService(const std::string& serverDir);

}  // namespace tavo
