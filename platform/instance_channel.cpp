#include "platform/instance_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace tavo::platform {
namespace {

constexpr char kRequest[] = "activate\n";
constexpr auto kConnectLimit = std::chrono::milliseconds(300);

// The socket is a file beside the lock, in the folder only the lock's user can write (its
// private lock folder): an abstract name could be taken first by any account. A path too long
// for an address is reached through the folder's descriptor.
struct SocketPlace {
    UniqueFd folder;
    sockaddr_un addr{};
    socklen_t length = 0;
    std::string name;
};

std::optional<SocketPlace> PlaceFor(const std::string& lockPath) {
    const size_t slash = lockPath.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    SocketPlace place;
    place.name = lockPath.substr(slash + 1) + ".sock";
    place.folder = UniqueFd(::open(lockPath.substr(0, slash + 1).c_str(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!place.folder.valid()) return std::nullopt;
    std::string path = lockPath + ".sock";
    if (path.size() >= sizeof place.addr.sun_path)
        path = "/proc/self/fd/" + std::to_string(place.folder.get()) + "/" + place.name;
    if (path.size() >= sizeof place.addr.sun_path) return std::nullopt;
    place.addr.sun_family = AF_UNIX;
    std::memcpy(place.addr.sun_path, path.c_str(), path.size() + 1);
    place.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return place;
}

// Only the lock's own user (or root) may bring the instance to the front.
bool PeerIsOurs(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::geteuid() || peer.uid == 0;
}

}  // namespace

std::optional<InstanceListener> InstanceListener::Listen(const std::string& lockPath) {
    const auto place = PlaceFor(lockPath);
    if (!place) return std::nullopt;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::nullopt;
    // Whoever holds the lock owns the name: a socket left by a killed instance goes.
    ::unlinkat(place->folder.get(), place->name.c_str(), 0);
    const mode_t before = ::umask(077);
    const int bound =
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&place->addr), place->length);
    ::umask(before);
    if (bound != 0) return std::nullopt;
    if (::listen(fd.get(), 4) != 0) return std::nullopt;
    return InstanceListener(std::move(fd));
}

bool InstanceListener::TakeActivationRequests() const {
    bool asked = false;
    for (;;) {
        const UniqueFd client(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!client.valid()) break;
        if (!PeerIsOurs(client.get())) continue;
        char buffer[sizeof kRequest] = {};
        // The second start has written its request before it closes; a short wait is enough.
        timeval tv{0, 200000};
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        const ssize_t n = ::recv(client.get(), buffer, sizeof buffer - 1, 0);
        if (n > 0 && std::strncmp(buffer, kRequest, static_cast<size_t>(n)) == 0) asked = true;
    }
    return asked;
}

bool RequestActivation(const std::string& lockPath) {
    // Never blocking: a first instance that does not answer (stopped, hung, its backlog full)
    // must not hold up the second start for more than a moment.
    const auto place = PlaceFor(lockPath);
    if (!place) return false;
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return false;
    const auto deadline = std::chrono::steady_clock::now() + kConnectLimit;
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&place->addr), place->length) !=
           0) {
        if (errno != EAGAIN && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const size_t size = sizeof kRequest - 1;
    return ::send(fd.get(), kRequest, size, MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(size);
}

}  // namespace tavo::platform
