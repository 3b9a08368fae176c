#pragma once

#include <string>

#include "platform/service_manager.h"

namespace tavo::platform {

// Services as systemd units: Install writes <unit folder><name>.service and has systemd
// reload and enable it; start, stop, state and removal go through systemctl, run by its full
// path from the system folders. What systemctl says goes to TakeMessages, for the log. The
// record in the machine registry is kept as well, so the detection reads the same keys
// everywhere.
class SystemdServiceManager : public ServiceManager {
  public:
    // unitFolder ends in "/"; the machine's is /etc/systemd/system/. systemctl empty: the
    // system's own (tests name a stand-in).
    explicit SystemdServiceManager(std::string unitFolder = "/etc/systemd/system/",
                                   std::string systemctl = {});
    const char* Kind() const override { return "systemd"; }
    int Exists(const std::string& name) override;
    int Install(const ServiceConfig& config) override;
    int Start(const std::string& name, const std::vector<std::string>& args) override;
    int Stop(const std::string& name, ServiceStatus& status) override;
    int Query(const std::string& name, ServiceStatus& status) override;
    int Remove(const std::string& name) override;
    void DescriptionChanged(const std::string& name, const std::string& text) override;
    int ProcessId(const std::string& name, pid_t& pid) override;
    std::string TakeMessages() override;

    std::string UnitFile(const std::string& name) const { return unitFolder_ + name + ".service"; }

  private:
    int Systemctl(const std::vector<std::string>& args, std::string* output = nullptr);
    bool WriteUnit(const ServiceConfig& config, const std::string& description) const;

    std::string unitFolder_;
    std::string systemctl_;
    std::string messages_;
};

// The unit text of a service: how it starts, when it comes back, and the limits it runs in
// (it may write only its own data folder).
std::string ServiceUnitText(const ServiceConfig& config, const std::string& description);

// The unit text with another description.
std::string WithDescription(const std::string& unit, const std::string& description);

}  // namespace tavo::platform
