#include "platform/listening_socket.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
        CollectListeners("/proc/net/tcp", port, listeners);
        CollectListeners("/proc/net/tcp6", port, listeners);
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
