#include "platform/listening_socket.h"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

constexpr char kListenState[] = "0A";

// Asks the kernel for the TCP listeners of one address family on port, by netlink: the
// kernel then looks only at the listening sockets, where reading /proc/net/tcp walks every
// bucket of the table of connections, which costs milliseconds on a large machine. False
// when the kernel does not answer (no sock_diag), so the caller reads the tables instead.
bool AskListeners(std::uint8_t family, int port, std::set<unsigned long>& inodes) {
    const UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd.valid()) return false;
    struct {
        nlmsghdr head;
        inet_diag_req_v2 request;
    } message{};
    message.head.nlmsg_len = sizeof message;
    message.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    if (::send(fd.get(), &message, sizeof message, 0) != static_cast<ssize_t>(sizeof message))
        return false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        auto left = static_cast<unsigned>(got);
        for (auto* head = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(head, left);
             head = NLMSG_NEXT(head, left)) {
            if (head->nlmsg_type == NLMSG_DONE) return true;
            if (head->nlmsg_type == NLMSG_ERROR) return false;
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(head));
            if (ntohs(found->id.idiag_sport) == port) inodes.insert(found->idiag_inode);
        }
    }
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

}  // namespace tavo::platform
