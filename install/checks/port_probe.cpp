/*
 * Tests whether anything accepts TCP connections on a loopback port. The probe tries IPv4 first
 * and IPv6 second. Each try opens a non-blocking socket through the RAII Socket, starts a connect,
 * waits up to kWaitMs for it to finish, and then reads the connection's error.
 */
#include "install/checks/port_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tavo {
namespace {

constexpr int kWaitMs = 200;

class Socket {
  public:
    explicit Socket(int family)
        : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool Accepts(int family, const sockaddr* address, socklen_t length) {
    const Socket s(family);
    // A socket that cannot be created counts as a port that accepts nothing.
    if (s.get() < 0) return false;
    // On loopback a connect can finish at once.
    if (::connect(s.get(), address, length) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd p{s.get(), POLLOUT, 0};
    int ready = 0;
    do {
        // A poll cut short by a signal starts over with the full wait.
        ready = ::poll(&p, 1, kWaitMs);
    } while (ready < 0 && errno == EINTR);
    // No readiness within kWaitMs, or a failed poll, counts as free.
    if (ready <= 0) return false;
    int error = 0;
    socklen_t size = sizeof error;
    // A refused connect also makes the socket writable, so SO_ERROR decides: ECONNREFUSED gives
    // false and 0 gives true.
    return ::getsockopt(s.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

bool PortAcceptsConnections(int port) {
    // A port outside 1 to 65535 is never probed.
    if (port < 1 || port > 65535) return false;
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // IPv6 is tried only when IPv4 fails, so a silent port can cost two waits of kWaitMs each.
    if (Accepts(AF_INET, reinterpret_cast<const sockaddr*>(&v4), sizeof v4)) return true;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = v4.sin_port;
    v6.sin6_addr = in6addr_loopback;
    return Accepts(AF_INET6, reinterpret_cast<const sockaddr*>(&v6), sizeof v6);
}

}  // namespace tavo
