#include "platform/as_user.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/unique_fd.h"

namespace tavo::platform {
namespace {

// Enough for every answer of the work done this way (a path, a refusal, a few lines).
constexpr size_t kMaxAnswer = 1 << 20;
// Work of this kind takes milliseconds; a child still busy after this was made to wait (a
// FIFO in place of a file of the account's, say) and is ended.
constexpr int kMaxWaitMs = 30000;

// The account's groups as the account database has them; only its own group when it is not
// in the database.
std::vector<gid_t> GroupsOf(const UserIds& user) {
    const passwd* pw = ::getpwuid(user.uid);
    if (!pw || !pw->pw_name) return {user.gid};
    int count = 32;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    if (::getgrouplist(pw->pw_name, user.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<size_t>(count));
        if (::getgrouplist(pw->pw_name, user.gid, groups.data(), &count) < 0) return {user.gid};
    }
    groups.resize(static_cast<size_t>(count));
    return groups;
}

// In the child: becomes the account for good; false when any step fails or root could be
// taken back.
bool BecomeUser(const UserIds& user, const std::vector<gid_t>& groups) {
    if (::setgroups(groups.size(), groups.data()) != 0) return false;
    if (::setresgid(user.gid, user.gid, user.gid) != 0) return false;
    if (::setresuid(user.uid, user.uid, user.uid) != 0) return false;
    uid_t real = 0, effective = 0, saved = 0;
    if (::getresuid(&real, &effective, &saved) != 0 || real != user.uid || effective != user.uid ||
        saved != user.uid)
        return false;
    return user.uid == 0 || ::setuid(0) != 0;
}

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

[[noreturn]] void RunChild(const UserIds& user, const std::vector<gid_t>& groups, int answerFd,
                           const std::function<std::string()>& work) {
    // The child must not outlive a setup that was killed meanwhile.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!BecomeUser(user, groups)) ::_exit(2);
    try {
        WriteAll(answerFd, work());
    } catch (...) {
        ::_exit(3);
    }
    ::_exit(0);
}

std::optional<std::string> ReadAnswer(int fd) {
    std::string answer;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kMaxWaitMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return answer;
        if (answer.size() + static_cast<size_t>(got) > kMaxAnswer) return std::nullopt;
        answer.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

UserIds EffectiveUser() {
    return UserIds{::geteuid(), ::getegid()};
}

std::optional<std::string> RunAsUser(const UserIds& user,
                                     const std::function<std::string()>& work) {
    if (user == EffectiveUser()) return work();
    const std::vector<gid_t> groups = GroupsOf(user);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        readEnd.Reset();
        RunChild(user, groups, writeEnd.get(), work);
    }
    writeEnd.Reset();
    const std::optional<std::string> answer = ReadAnswer(readEnd.get());
    if (!answer) ::kill(child, SIGKILL);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (!answer || waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return answer;
}

}  // namespace tavo::platform
