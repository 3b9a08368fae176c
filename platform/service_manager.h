#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo::platform {

// The service control manager. Two back ends keep the Windows meanings of every state and
// error code: systemd units where systemd runs the machine, else a supervisor of our own
// that keeps its services in the machine registry and starts their programs detached.
// Every call answers 0 or the Windows error code (5, 87, 123, 1056, 1057, 1060, 1062, 1072,
// 1073, ...).

// Service states as Windows reports them, and the answer of a query that failed.
inline constexpr std::uint32_t kServiceStopped = 1;
inline constexpr std::uint32_t kServiceStartPending = 2;
inline constexpr std::uint32_t kServiceStopPending = 3;
inline constexpr std::uint32_t kServiceRunning = 4;
inline constexpr std::uint32_t kServiceContinuePending = 5;
inline constexpr std::uint32_t kServicePausePending = 6;
inline constexpr std::uint32_t kServicePaused = 7;
inline constexpr std::uint32_t kServiceStateUnknown = 555;

// Windows error codes of service calls.
inline constexpr int kErrorBinaryNotFound = 3;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorInvalidParameter = 87;
inline constexpr int kErrorInvalidName = 123;
inline constexpr int kErrorNoDispatcher = 1053;
inline constexpr int kErrorAlreadyRunning = 1056;
inline constexpr int kErrorNoSuchAccount = 1057;
inline constexpr int kErrorDoesNotExist = 1060;
inline constexpr int kErrorNotActive = 1062;
inline constexpr int kErrorLogonFailed = 1069;
inline constexpr int kErrorMarkedForDelete = 1072;
inline constexpr int kErrorExists = 1073;
inline constexpr int kErrorServiceSpecific = 1066;

// The registry key of a service's record under HKEY_LOCAL_MACHINE.
std::string ServiceRecordKey(const std::string& name);

// How long a service may take to stop before it is killed (the wait hint it reports), in
// milliseconds of real time.
inline constexpr std::uint32_t kStopWaitHintMs = 20000;

// Scales the service waits: 1 on a real machine; TAVO_SERVICE_TIME_SCALE (a factor above 0
// and at most 1) lets tests wait less. Read in this one place.
double ServiceTimeScale();
// milliseconds * ServiceTimeScale(), at least 1 when milliseconds is above 0.
std::int64_t ScaledServiceWait(std::int64_t milliseconds);

struct ServiceConfig {
    std::string name;
    std::string displayName;
    std::string commandLine;  // program (quoted when it holds blanks) and its parameters
    bool autoStart = false;
    bool interactive = false;
    // The account the service runs under; empty: the account of the caller.
    std::string account;
    // A folder the service account gets to own (its data), empty for none.
    std::string ownedFolder;
    // The program tells the service manager itself when it is ready (systemd's notify).
    bool notifiesReady = false;
};

struct ServiceStatus {
    std::uint32_t state = kServiceStateUnknown;
    std::uint32_t waitHint = 0;  // milliseconds
};

class ServiceManager {
  public:
    virtual ~ServiceManager() = default;
    virtual const char* Kind() const = 0;

    // 0 when the service is registered, else 1060 (or 1072 while it is marked for deletion
    // and still running).
    virtual int Exists(const std::string& name) = 0;
    virtual int Install(const ServiceConfig& config) = 0;
    virtual int Start(const std::string& name, const std::vector<std::string>& args) = 0;
    // Asks the service to stop; status carries stop-pending and the wait hint.
    virtual int Stop(const std::string& name, ServiceStatus& status) = 0;
    virtual int Query(const std::string& name, ServiceStatus& status) = 0;
    // Deletes the service; a running one is marked and goes when it has stopped.
    virtual int Remove(const std::string& name) = 0;
    // The registry's "Description" changed: the back end follows where it keeps its own.
    virtual void DescriptionChanged(const std::string& name, const std::string& text) = 0;
    // The process the service runs as: 0 and its pid, 1062 when it does not run, 1060 when
    // there is no such service.
    virtual int ProcessId(const std::string& name, pid_t& pid) = 0;
    // What the system's tools said during the calls since the last time (for the log, never
    // for the user), line by line; empty where the back end runs none.
    virtual std::string TakeMessages() { return {}; }
};

// Whether the machine itself starts automatic services again after a reboot: only where
// systemd runs it (and no private root is set). The supervisor starts nothing at boot.
bool ServicesStartAtBoot();

// The back end of this machine: systemd when it runs the machine and no private root is
// set, else the supervisor. error: 0, or 5 when the caller may not change services.
std::unique_ptr<ServiceManager> OpenServiceManager(int& error);

// The state of a service as any user may learn it, changing nothing (no pending deletion is
// completed, no overdue stop enforced): running, stopped or pending, or nothing when no such
// service is registered.
std::optional<std::uint32_t> ServiceStateToRead(const std::string& name);

}  // namespace tavo::platform
