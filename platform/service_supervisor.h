#pragma once

#include <string>

#include "platform/service_manager.h"

namespace tavo::platform {

// The supervisor of our own, for machines without systemd and for private roots. A service
// is its record in the machine registry; its process is started detached (a session of its
// own, standard input from /dev/null, output appended to R/var/log/tavo/<name>.log) and
// remembered in R/run/tavo/<name>.pid as
//   <pid> <start time in clock ticks since boot> <stop deadline, ms of CLOCK_MONOTONIC, 0 none>
//   <boot id>
// so that a process that reuses the pid, in this boot or after a reboot, is never taken for
// the service (records without a boot id are judged by pid and start time alone). Stopping
// sends SIGTERM: a process that ends at once is reported stopped (wait hint 0); otherwise the
// service is stop-pending until its process is gone and is killed once the deadline (the
// wait hint) has passed.
class SupervisorServiceManager : public ServiceManager {
  public:
    const char* Kind() const override { return "supervisor"; }
    int Exists(const std::string& name) override;
    int Install(const ServiceConfig& config) override;
    int Start(const std::string& name, const std::vector<std::string>& args) override;
    int Stop(const std::string& name, ServiceStatus& status) override;
    int Query(const std::string& name, ServiceStatus& status) override;
    int Remove(const std::string& name) override;
    void DescriptionChanged(const std::string&, const std::string&) override {}
    int ProcessId(const std::string& name, pid_t& pid) override;
};

// The pid-file and log locations of a service.
std::string ServicePidFile(const std::string& name);
std::string ServiceLogFile(const std::string& name);

}  // namespace tavo::platform
