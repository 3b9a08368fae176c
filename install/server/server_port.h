#pragma once

#include <optional>

namespace tavo {

// The port of the database server this setup installs is 3306. TAVO_SERVER_PORT (tests and
// the demo, read here alone) gives the local server another port, on which it listens on
// 127.0.0.1 only, so that a test never opens a server on 3306 or on a public interface.
inline constexpr int kDefaultServerPort = 3306;
inline constexpr char kLoopbackAddress[] = "127.0.0.1";

// The override's port, nothing when the variable is not set. A value that is not a port
// (1 to 65535, digits only) is logged and taken as not set.
std::optional<int> ServerPortOverride();

// The port the local server listens on: the override, else the port chosen.
int LocalServerPort(int chosen);

}  // namespace tavo

namespace tavo {

// True when the port is held by this setup's own database server: the service "MySQL5" runs
// the server program of the folder its uninstall entry names, and its process alone listens
// on the port. Such a port is no foreign server's: an installation that was interrupted
// after the service started is run again over it.
bool OwnServerHoldsPort(int port);

// True when the service "MySQL5" is registered for the server of the folder the server's
// uninstall entry names: the setup's own service, perhaps left by an interrupted run.
bool OwnServerServiceRegistered();

}  // namespace tavo
