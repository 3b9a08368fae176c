/*
 * Runs services without systemd. The registry record says what to start and under which account. A
 * pid file under /run/tavo names the running process by pid, start time, stop deadline and boot
 * id. A process counts as the service's only while /proc shows the same start time and the boot id
 * matches, so a reused pid is never taken for it, and a stale pid file is removed as soon as it is
 * found. Deletions that waited for the process are finished when Exists, Stop or Query next find
 * it gone, and Query kills a stop that is past its deadline.
 */
#include "platform/service_supervisor.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/child_descriptors.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/service_account.h"
#include "platform/service_record.h"
#include "platform/unique_fd.h"
#include "platform/win_errors.h"

namespace tavo::platform {
namespace {

// How long Stop looks whether the program has ended before it reports stop-pending.
constexpr std::int64_t kStopGraceMs = 500;

// stopDeadline is a CLOCK_MONOTONIC time in milliseconds, 0 while no stop has been asked for.
struct PidRecord {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    std::int64_t stopDeadline = 0;
    std::string bootId;  // empty in records written before boot ids were kept
};

// The id of the running boot. Start times count from the boot, and a record that outlived a
// reboot (a private root, a container whose /run lies on its disk) may name a pid that now
// belongs to a process started just as far into this boot.
std::string BootId() {
    // An unreadable file yields an empty id, which WritePidRecord then writes as no id, so
    // LiveProcess skips the boot check for that record.
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    in >> id;
    return id;
}

std::int64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The start time of a living process (field 22 of /proc/<pid>/stat); nothing for a process
// that is gone or a zombie.
std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The command name in parentheses may itself hold blanks or ")", so fields are read only after
    // the last ")". The first field there is field 3, the state.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X" || state == "x") return std::nullopt;
    std::string skip;
    // Fields 4 to 21 are skipped, which leaves field 22, the start time in clock ticks since boot.
    for (int field = 4; field < 22 && fields; ++field) fields >> skip;
    std::uint64_t start = 0;
    if (!(fields >> start)) return std::nullopt;
    return start;
}

std::optional<PidRecord> ReadPidRecord(const std::string& name) {
    std::ifstream in(ServicePidFile(name));
    PidRecord record;
    // A file with fewer than three numbers, or no file, counts as no record. The boot id after
    // them is optional.
    if (!(in >> record.pid >> record.startTime >> record.stopDeadline)) return std::nullopt;
    in >> record.bootId;
    return record;
}

// Replaces the pid file by a new one written beside it.
bool WritePidRecord(const std::string& name, const PidRecord& record) {
    const std::string file = ServicePidFile(name);
    // With umask 022, the folders made here never get a group or other write bit, whatever umask
    // the caller had.
    const mode_t old = ::umask(022);
    const bool folder = MakeFolders(file.substr(0, file.rfind('/') + 1));
    ::umask(old);
    if (!folder) return false;
    const std::string temp = file + ".new";
    ::unlink(temp.c_str());
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return false;
    const std::string text = std::to_string(record.pid) + " " + std::to_string(record.startTime) +
                             " " + std::to_string(record.stopDeadline) + " " + BootId() + "\n";
    const bool written =
        ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    fd.Reset();
    // rename replaces the pid file in one step within its folder, so a reader sees either the old
    // record or the new one, never a partial line.
    if (!written || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// The record of the service's process while that very process lives.
std::optional<PidRecord> LiveProcess(const std::string& name) {
    const auto record = ReadPidRecord(name);
    if (!record) return std::nullopt;
    const auto start = ProcessStartTime(record->pid);
    // A different start time means the pid now belongs to another process; a different boot id
    // means the record outlived a reboot. Either way the file is stale and is removed.
    if (!start || *start != record->startTime ||
        (!record->bootId.empty() && record->bootId != BootId())) {
        ::unlink(ServicePidFile(name).c_str());
        return std::nullopt;
    }
    return record;
}

bool WaitUntilGone(const PidRecord& record, std::int64_t milliseconds) {
    const std::int64_t end = MonotonicMs() + milliseconds;
    for (;;) {
        const auto start = ProcessStartTime(record.pid);
        // The process counts as gone when /proc has no entry for it, it is a zombie, or its pid
        // has been reused. Otherwise it is checked again every 10 ms.
        if (!start || *start != record.startTime) return true;
        if (MonotonicMs() >= end) return false;
        ::usleep(10000);
    }
}

struct Account {
    uid_t uid;
    gid_t gid;
    std::string name;
};

// In the started program: its own session, the account, the folder, the standard handles.
[[noreturn]] void ExecService(const std::vector<std::string>& argv, const std::string& folder,
                              const std::optional<Account>& account, int logFd, int reportFd) {
    ::signal(SIGPIPE, SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) ::dup2(null, 0);
    ::dup2(logFd, 1);
    ::dup2(logFd, 2);
    CloseInheritedOnExec();
    int err = 0;
    // The order initgroups, setgid, setuid matters: once setuid drops root, the group calls would
    // no longer be permitted. A failure in any of them is reported as EPERM.
    if (account && (::initgroups(account->name.c_str(), account->gid) != 0 ||
                    ::setgid(account->gid) != 0 || ::setuid(account->uid) != 0))
        err = EPERM;
    if (err == 0 && ::chdir(folder.c_str()) != 0) err = errno;
    if (err == 0) {
        std::vector<char*> raw;
        for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        err = errno;
    }
    // The report pipe is close-on-exec, so a successful execv closes it with nothing written. Only
    // a failure sends its errno before the 127 exit.
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// Starts the program detached; its pid, or the Windows error code as a negative number.
pid_t SpawnDetached(const std::vector<std::string>& argv, const std::string& folder,
                    const std::optional<Account>& account, int logFd) {
    int pids[2], report[2];
    if (::pipe2(pids, O_CLOEXEC) != 0) return -WindowsErrorOf(errno);
    UniqueFd pidRead(pids[0]), pidWrite(pids[1]);
    if (::pipe2(report, O_CLOEXEC) != 0) return -WindowsErrorOf(errno);
    UniqueFd reportRead(report[0]), reportWrite(report[1]);
    // Double fork: the first child starts a new session, forks the service and exits. The service
    // is therefore not left as the caller's child, and waitpid reaps the first child at once.
    const pid_t child = ::fork();
    if (child < 0) return -WindowsErrorOf(errno);
    if (child == 0) {
        ::setsid();
        const pid_t service = ::fork();
        if (service == 0) ExecService(argv, folder, account, logFd, reportWrite.get());
        [[maybe_unused]] const ssize_t n = ::write(pidWrite.get(), &service, sizeof service);
        ::_exit(service > 0 ? 0 : 1);
    }
    // The parent closes its write ends so its reads end once the children have written, exited or
    // exec'd.
    pidWrite.Reset();
    reportWrite.Reset();
    ::waitpid(child, nullptr, 0);
    pid_t service = -1;
    if (::read(pidRead.get(), &service, sizeof service) != static_cast<ssize_t>(sizeof service) ||
        service <= 0)
        return -WindowsErrorOf(EAGAIN);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(reportRead.get(), &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    // Example: a program path that does not exist makes execv fail with ENOENT, which is returned
    // as -3.
    if (n == static_cast<ssize_t>(sizeof err)) {
        if (err == ENOENT || err == ENOTDIR) return -kErrorBinaryNotFound;
        return -WindowsErrorOf(err);
    }
    return service;
}

// The account a service runs under, or the error that keeps it from starting.
int ResolveAccount(const std::string& name, std::optional<Account>& account) {
    if (name.empty()) return 0;
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry) return kErrorNoSuchAccount;
    // The caller's own account needs no switch. Only root may switch to another account, so any
    // other caller gets 1069.
    if (entry->pw_uid == ::geteuid()) return 0;
    if (::geteuid() != 0) return kErrorLogonFailed;
    account = Account{entry->pw_uid, entry->pw_gid, name};
    return 0;
}

UniqueFd OpenServiceLog(const std::string& name) {
    const std::string file = ServiceLogFile(name);
    const mode_t old = ::umask(022);
    MakeFolders(file.substr(0, file.rfind('/') + 1));
    ::umask(old);
    return UniqueFd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0640));
}

// Finishes a deletion that waited for the process to end.
void CompleteDeletion(const std::string& name, const ServiceRecord& record) {
    if (!record.deleteFlag) return;
    DeleteServiceRecord(name);
    if (record.accountCreated) RemoveServiceAccount(record.account);
}

}  // namespace

std::string ServicePidFile(const std::string& name) {
    return UnderRoot("/run/tavo/" + name + ".pid");
}

std::string ServiceLogFile(const std::string& name) {
    return UnderRoot("/var/log/tavo/" + name + ".log");
}

int SupervisorServiceManager::Exists(const std::string& name) {
    const auto record = ReadServiceRecord(name);
    if (!record) return kErrorDoesNotExist;
    if (record->deleteFlag) {
        // Marked and still running answers 1072. Marked with the process gone finishes the
        // deletion now and reports 1060.
        if (LiveProcess(name)) return kErrorMarkedForDelete;
        CompleteDeletion(name, *record);
        return kErrorDoesNotExist;
    }
    return 0;
}

int SupervisorServiceManager::Install(const ServiceConfig& config) {
    if (!ValidServiceName(config.name)) return kErrorInvalidName;
    if (!ServiceRecordsWritable()) return kErrorAccessDenied;
    const int exists = Exists(config.name);
    if (exists == 0) return kErrorExists;
    if (exists == kErrorMarkedForDelete) return kErrorMarkedForDelete;
    bool created = false;
    if (!config.account.empty()) {
        if (const int error = EnsureServiceAccount(config.account, created); error != 0)
            return error;
        // Handing the folder over needs root; otherwise the folder is left as it is.
        if (!config.ownedFolder.empty() && ::geteuid() == 0)
            GiveFolderToAccount(config.ownedFolder, config.account);
    }
    if (!WriteServiceRecord(config.name, config, created)) {
        // When the record cannot be written, an account this call made is removed again, so a
        // failed install leaves none behind.
        if (created) RemoveServiceAccount(config.account);
        return kErrorAccessDenied;
    }
    return 0;
}

int SupervisorServiceManager::Start(const std::string& name, const std::vector<std::string>& args) {
    if (const int error = Exists(name); error != 0) return error;
    const auto record = ReadServiceRecord(name);
    if (!record) return kErrorDoesNotExist;
    if (LiveProcess(name)) return kErrorAlreadyRunning;
    std::vector<std::string> argv = SplitParameters(record->imagePath);
    // The program must be an absolute path, because execv runs it without searching PATH.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return kErrorBinaryNotFound;
    argv.insert(argv.end(), args.begin(), args.end());
    std::optional<Account> account;
    if (const int error = ResolveAccount(record->account, account); error != 0) return error;
    const UniqueFd log = OpenServiceLog(name);
    if (!log.valid()) return kErrorAccessDenied;
    const pid_t pid = SpawnDetached(argv, ServiceWorkingFolder(argv[0]), account, log.get());
    if (pid < 0) return -pid;
    const auto start = ProcessStartTime(pid);
    if (!start) return 0;  // it ended at once; the next query says stopped
    // Without a pid file the supervisor could never see or stop the process again, so the process
    // is killed and the start fails.
    if (!WritePidRecord(name, PidRecord{pid, *start, 0, {}})) {
        ::kill(pid, SIGKILL);
        return kErrorAccessDenied;
    }
    return 0;
}

int SupervisorServiceManager::Stop(const std::string& name, ServiceStatus& status) {
    status = {};
    // 1072 is let through so that a service marked for deletion can still be stopped.
    if (const int error = Exists(name); error != 0 && error != kErrorMarkedForDelete) return error;
    auto live = LiveProcess(name);
    if (!live) {
        status.state = kServiceStopped;
        return kErrorNotActive;
    }
    if (::kill(live->pid, SIGTERM) != 0) return WindowsErrorOf(errno);
    // A program that ends at once is reported stopped, and no one waits for it.
    if (WaitUntilGone(*live, kStopGraceMs)) {
        ::unlink(ServicePidFile(name).c_str());
        if (const auto record = ReadServiceRecord(name)) CompleteDeletion(name, *record);
        status.state = kServiceStopped;
        return 0;
    }
    // The wait hint the caller is given counts from here.
    if (live->stopDeadline == 0) {
        // Example: at monotonic 100000 ms with scale 1 the deadline is 120000; with scale 0.01 it
        // is 100200. A repeated Stop keeps the deadline already set.
        live->stopDeadline = MonotonicMs() + ScaledServiceWait(kStopWaitHintMs);
        WritePidRecord(name, *live);
    }
    status.state = kServiceStopPending;
    // The hint reported stays 20000 ms unscaled; only the deadline itself is scaled.
    status.waitHint = kStopWaitHintMs;
    return 0;
}

int SupervisorServiceManager::Query(const std::string& name, ServiceStatus& status) {
    status = {};
    const auto record = ReadServiceRecord(name);
    if (!record) return kErrorDoesNotExist;
    const auto live = LiveProcess(name);
    if (!live) {
        // A process found gone here finishes a pending deletion, so the first query after the
        // program ends removes the record and, if the setup created it, the account.
        CompleteDeletion(name, *record);
        status.state = kServiceStopped;
        return 0;
    }
    if (live->stopDeadline == 0) {
        status.state = kServiceRunning;
        return 0;
    }
    // Past the wait hint a service that has not ended is killed.
    if (MonotonicMs() >= live->stopDeadline) {
        ::kill(live->pid, SIGKILL);
        // After SIGKILL the query waits up to 2 s, unscaled. If the process still shows,
        // stop-pending is reported and the next query kills again.
        if (WaitUntilGone(*live, 2000)) {
            ::unlink(ServicePidFile(name).c_str());
            CompleteDeletion(name, *record);
            status.state = kServiceStopped;
            return 0;
        }
    }
    status.state = kServiceStopPending;
    status.waitHint = kStopWaitHintMs;
    return 0;
}

int SupervisorServiceManager::Remove(const std::string& name) {
    const auto record = ReadServiceRecord(name);
    if (!record) return kErrorDoesNotExist;
    if (record->deleteFlag) return kErrorMarkedForDelete;
    // A running service is only marked. Exists, Stop or Query finish the deletion once its process
    // is gone.
    if (LiveProcess(name)) return MarkServiceForDeletion(name) ? 0 : kErrorAccessDenied;
    if (!DeleteServiceRecord(name)) return kErrorAccessDenied;
    ::unlink(ServicePidFile(name).c_str());
    if (record->accountCreated) RemoveServiceAccount(record->account);
    return 0;
}

int SupervisorServiceManager::ProcessId(const std::string& name, pid_t& pid) {
    pid = 0;
    // Only looks: no deletion is completed here, though LiveProcess may still remove a stale pid
    // file.
    if (!ReadServiceRecord(name)) return kErrorDoesNotExist;
    const auto live = LiveProcess(name);
    if (!live) return kErrorNotActive;
    pid = live->pid;
    return 0;
}

}  // namespace tavo::platform
