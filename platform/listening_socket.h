#pragma once

#include <sys/types.h>

#include <string>

namespace tavo::platform {

// Whether a TCP port of this machine is served by one process alone: true when something
// listens on the port (IPv4 or IPv6, any address) and every listening socket on it is an
// open descriptor of that process. Asks the kernel's socket diagnostics (or reads
// /proc/net/tcp and /proc/net/tcp6 where it has none) and /proc/<pid>/fd; false when they
// cannot be read.
bool ProcessAloneListensOn(pid_t pid, int port);

// Whether the local (Unix domain) socket at path is served by the process pid: the socket
// file (not a link) is bound by a listening socket among that process's descriptors. Asks
// the kernel's socket diagnostics and /proc/<pid>/fd, so the server sees no connection; only
// where the kernel has no such diagnostics it connects and reads the listener's credentials.
// The last level of path is not followed.
bool SocketServedBy(const std::string& path, pid_t pid);

}  // namespace tavo::platform
