/*
 * Picks the service back end and answers state questions without changing anything. Systemd is
 * chosen only when no private root is set and /run/systemd/system is a folder; otherwise the
 * supervisor serves. The time scale is read from the environment once and kept for the life of the
 * process.
 */
#include "platform/service_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/root.h"
#include "platform/service_record.h"
#include "platform/service_supervisor.h"
#include "platform/service_systemd.h"

namespace tavo::platform {
namespace {

bool SystemdRuns() {
    struct stat st {};
    return ::stat("/run/systemd/system", &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

double ServiceTimeScale() {
    static const double scale = [] {
        const char* text = std::getenv("TAVO_SERVICE_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        // A factor outside (0, 1], or text strtod cannot read (which gives 0), falls back to 1, so
        // tests can only shorten waits. For example, "0.01" turns 20000 ms into 200.
        return value > 0 && value <= 1 ? value : 1.0;
    }();
    return scale;
}

std::int64_t ScaledServiceWait(std::int64_t milliseconds) {
    if (milliseconds <= 0) return 0;
    const auto scaled =
        static_cast<std::int64_t>(static_cast<double>(milliseconds) * ServiceTimeScale());
    // Rounding down can reach 0 for short waits: 5 ms at scale 0.1 gives 0.5, which truncates to
    // 0. The floor of 1 keeps such a wait from vanishing.
    return scaled > 0 ? scaled : 1;
}

bool ServicesStartAtBoot() {
    return RootPrefix().empty() && SystemdRuns();
}

std::unique_ptr<ServiceManager> OpenServiceManager(int& error) {
    error = 0;
    const bool systemd = ServicesStartAtBoot();
    // Like the service control manager for anyone but an administrator.
    if ((systemd && ::geteuid() != 0) || !ServiceRecordsWritable()) {
        error = kErrorAccessDenied;
        return nullptr;
    }
    if (systemd) return std::make_unique<SystemdServiceManager>();
    return std::make_unique<SupervisorServiceManager>();
}

std::optional<std::uint32_t> ServiceStateToRead(const std::string& name) {
    ServiceStatus status;
    if (ServicesStartAtBoot()) {
        if (SystemdServiceManager().Query(name, status) != 0) return std::nullopt;
        return status.state;
    }
    // The supervisor's query drives deletions and stops; its process question only looks.
    pid_t pid = 0;
    const int error = SupervisorServiceManager().ProcessId(name, pid);
    if (error == kErrorDoesNotExist) return std::nullopt;
    // Any other answer, such as 1062 for a service whose process is not running, is read as
    // stopped.
    return error == 0 ? kServiceRunning : kServiceStopped;
}

}  // namespace tavo::platform
