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

// Whether the local (Unix domain) socket at path is served by the process pid: a connection
// to it reaches a listener whose credentials name that process.
bool SocketServedBy(const std::string& path, pid_t pid);

}  // namespace tavo::platform
