#pragma once

namespace tavo {

// True when something accepts connections on this PC's loopback interface (IPv4 or IPv6) at
// the port. A closed port answers at once; a silent one counts as free after a short wait.
bool PortAcceptsConnections(int port);

}  // namespace tavo
