#include "platform/listening_socket.h"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

constexpr char kListenState[] = "0A";

// Sends one dump request of the kernel's socket diagnostics (the request's netlink header
// first) and hands each answer to take; false when the kernel does not answer or reports an
// error.
bool DumpSocketDiagnostics(void* request, std::uint32_t size,
                           const std::function<void(const nlmsghdr&)>& take) {
    const UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd.valid()) return false;
    auto* head = static_cast<nlmsghdr*>(request);
    head->nlmsg_len = size;
    head->nlmsg_type = SOCK_DIAG_BY_FAMILY;
    head->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    if (::send(fd.get(), request, size, 0) != static_cast<ssize_t>(size)) return false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        auto left = static_cast<unsigned>(got);
        for (auto* answer = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(answer, left);
             answer = NLMSG_NEXT(answer, left)) {
            if (answer->nlmsg_type == NLMSG_DONE) return true;
            if (answer->nlmsg_type == NLMSG_ERROR) return false;
            take(*answer);
        }
    }
}

// Asks the kernel for the TCP listeners of one address family on port, by netlink: the
// kernel then looks only at the listening sockets, where reading /proc/net/tcp walks every
// bucket of the table of connections, which costs milliseconds on a large machine. False
// when the kernel does not answer (no sock_diag), so the caller reads the tables instead.
bool AskListeners(std::uint8_t family, int port, std::set<unsigned long>& inodes) {
    struct {
        nlmsghdr head;
        inet_diag_req_v2 request;
    } message{};
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    return DumpSocketDiagnostics(&message, sizeof message, [&](const nlmsghdr& answer) {
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(&answer));
        if (ntohs(found->id.idiag_sport) == port) inodes.insert(found->idiag_inode);
    });
}

// The inodes of the listening sockets on port in one of the kernel's tables, whose lines read
//   sl local_address(hex ip:hex port) rem_address st tx:rx tr:when retrnsmt uid timeout inode
void CollectListeners(const char* table, int port, std::set<unsigned long>& inodes) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        const size_t colon = local.rfind(':');
        if (state != kListenState || colon == std::string::npos) continue;
        if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
    }
}

// The kernel names a file system by its own device number: major in the upper 12 bits, minor
// in the lower 20.
bool SameDevice(std::uint32_t kernelDevice, dev_t device) {
    return (kernelDevice >> 20) == major(device) && (kernelDevice & 0xfffffu) == minor(device);
}

// The socket inodes of the listening Unix sockets bound to the file (device, inode), asked
// of the kernel's socket diagnostics; none when the kernel does not answer.
std::optional<std::set<unsigned long>> UnixListenersBoundTo(dev_t device, ino_t inode) {
    struct {
        nlmsghdr head;
        unix_diag_req request;
    } message{};
    message.request.sdiag_family = AF_UNIX;
    message.request.udiag_states = 1u << TCP_LISTEN;
    message.request.udiag_show = UDIAG_SHOW_VFS;
    std::set<unsigned long> found;
    const bool answered =
        DumpSocketDiagnostics(&message, sizeof message, [&](const nlmsghdr& answer) {
            const auto* socket = static_cast<const unix_diag_msg*>(NLMSG_DATA(&answer));
            auto length = static_cast<int>(answer.nlmsg_len - NLMSG_LENGTH(sizeof *socket));
            for (auto* attribute =
                     reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(socket) + 1);
                 RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
                if (attribute->rta_type != UNIX_DIAG_VFS) continue;
                unix_diag_vfs vfs{};
                std::memcpy(&vfs, RTA_DATA(attribute), sizeof vfs);
                if (vfs.udiag_vfs_ino == inode && SameDevice(vfs.udiag_vfs_dev, device))
                    found.insert(socket->udiag_ino);
            }
        });
    if (!answered) return std::nullopt;
    return found;
}

// The socket inodes among the open descriptors of a process.
std::set<unsigned long> SocketsOf(pid_t pid) {
    std::set<unsigned long> inodes;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return inodes;
    while (const dirent* entry = ::readdir(dir)) {
        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string link(target, static_cast<size_t>(n));
        constexpr std::string_view prefix = "socket:[";
        if (link.size() > prefix.size() + 1 && link.compare(0, prefix.size(), prefix) == 0)
            inodes.insert(std::stoul(link.substr(prefix.size())));
    }
    ::closedir(dir);
    return inodes;
}

// Where the kernel has no diagnostics of Unix sockets: the credentials of the listener a
// connection reaches.
bool ConnectedPeerIs(const std::string& path, pid_t pid) {
    sockaddr_un address{};
    if (pid <= 0 || path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    // The listener's credentials are those of the process that bound it.
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == pid;
}

}  // namespace

bool ProcessAloneListensOn(pid_t pid, int port) {
    if (pid <= 0 || port <= 0 || port > 65535) return false;
    std::set<unsigned long> listeners;
    try {
        if (!AskListeners(AF_INET, port, listeners) || !AskListeners(AF_INET6, port, listeners)) {
            listeners.clear();
            CollectListeners("/proc/net/tcp", port, listeners);
            CollectListeners("/proc/net/tcp6", port, listeners);
        }
        if (listeners.empty()) return false;
        const std::set<unsigned long> own = SocketsOf(pid);
        for (const unsigned long inode : listeners)
            if (!own.count(inode)) return false;
        return true;
    } catch (...) {
        return false;  // a line the kernel never writes
    }
}

bool SocketServedBy(const std::string& path, pid_t pid) {
    if (pid <= 0 || path.empty()) return false;
    // Looked up without connecting: the server logs every connection that ends before it
    // logs in, and the setup asks many times while the server starts.
    struct stat file {};
    if (::lstat(path.c_str(), &file) != 0 || !S_ISSOCK(file.st_mode)) return false;
    try {
        if (const auto listeners = UnixListenersBoundTo(file.st_dev, file.st_ino)) {
            const std::set<unsigned long> own = SocketsOf(pid);
            for (const unsigned long inode : *listeners)
                if (own.count(inode)) return true;
            return false;
        }
    } catch (...) {
        return false;  // a descriptor link the kernel never writes
    }
    return ConnectedPeerIs(path, pid);
}

}  // namespace tavo::platform
