/*
 * Places the database server's log and its logrotate rule and prepares both. PrepareServerLogFile
 * and WriteServerLogRotateRule open the target folder through OpenSafeFolder and work relative to
 * its descriptor; the removal unlinks the rule by its path.
 */
#include "services/server_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/root.h"
#include "platform/safe_folder.h"
#include "platform/service_supervisor.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

// Owner writes, group reads, others nothing.
constexpr mode_t kLogMode = 0640;
constexpr unsigned kRuleMode = 0644;

// Up to and including the last "/": "/var/log/tavo/db.log" gives "/var/log/tavo/"; a name without
// "/" gives an empty string.
std::string Folder(const std::string& file) {
    return file.substr(0, file.rfind('/') + 1);
}

std::string LowerServiceName(const std::string& serviceName) {
    return LowerCase(serviceName);
}

}  // namespace

std::string ServerLogFile(const std::string& serviceName) {
    return platform::ServiceLogFile(serviceName);
}

std::string ServerLogRotateRuleFile(const std::string& serviceName) {
    return platform::UnderRoot("/etc/logrotate.d/tavo-" + LowerServiceName(serviceName));
}

// Weekly, eight old copies kept, rotated earlier past 50 MB; delaycompress leaves the newest copy
// uncompressed for one round.
std::string ServerLogRotateRule(const std::string& logFile) {
    // Quoted: logrotate takes a path with a blank as two otherwise.
    return "# The database server's log; written by tavosetup, removed with the server.\n\"" +
           logFile +
           "\" {\n"
           "    weekly\n"
           "    rotate 8\n"
           "    maxsize 50M\n"
           "    compress\n"
           "    delaycompress\n"
           "    missingok\n"
           "    notifempty\n"
           "    copytruncate\n"
           "}\n";
}

bool PrepareServerLogFile(const std::string& logFile, const std::string& account) {
    // The log folder is opened level by level and the file made inside it by its descriptor:
    // the account the file is given to must not steer where it is made.
    const platform::OpenedFolder folder =
        platform::OpenSafeFolder(Folder(logFile), platform::SetupFolderRules(true, false));
    if (!folder.ok()) {
        WriteLog("Protokoll des Datenbankservers nicht angelegt: " + logFile);
        return false;
    }
    const std::string name = logFile.substr(logFile.rfind('/') + 1);
    // O_APPEND keeps what an existing log holds; O_NOFOLLOW makes the open fail on a link at that
    // name.
    const platform::UniqueFd fd(::openat(folder.fd.get(), name.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                                         kLogMode));
    struct stat st {};
    // A second name of another file would hand that file to the account.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        WriteLog("Protokoll des Datenbankservers nicht angelegt: " + logFile);
        return false;
    }
    // The mode given to openat applies only to a new file, so an existing one is set to 0640 here.
    if (::fchmod(fd.get(), kLogMode) != 0) return false;
    // Without root the file cannot be given away and stays with the setup's user, which still
    // counts as success.
    if (account.empty() || ::geteuid() != 0) return true;
    const passwd* entry = ::getpwnam(account.c_str());
    // An unknown account gives false.
    return entry && ::fchown(fd.get(), entry->pw_uid, entry->pw_gid) == 0;
}

bool WriteServerLogRotateRule(const std::string& serviceName) {
    const std::string rule = ServerLogRotateRuleFile(serviceName);
    const platform::OpenedFolder folder =
        platform::OpenSafeFolder(Folder(rule), platform::SetupFolderRules(true, false));
    // The rule belongs to the setup's effective user and group, readable by all.
    return folder.ok() && platform::ReplaceFileIn(folder.fd.get(), rule.substr(rule.rfind('/') + 1),
                                                  ServerLogRotateRule(ServerLogFile(serviceName)),
                                                  kRuleMode, ::geteuid(), ::getegid());
}

bool RemoveServerLogRotateRule(const std::string& serviceName) {
    const std::string rule = ServerLogRotateRuleFile(serviceName);
    // A rule that is already gone counts as removed.
    return ::unlink(rule.c_str()) == 0 || errno == ENOENT;
}

}  // namespace tavo
