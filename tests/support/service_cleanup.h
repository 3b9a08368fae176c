#pragma once

#include <chrono>
#include <thread>

#include "platform/service_manager.h"

namespace tavo::test {

// Stops and removes the service "MySQL5" whatever the test did; declare it after the
// TempRoot, so that it goes before the root does.
class ServiceCleanup {
  public:
    ServiceCleanup() = default;
    ServiceCleanup(const ServiceCleanup&) = delete;
    ServiceCleanup& operator=(const ServiceCleanup&) = delete;
    ~ServiceCleanup() {
        int error = 0;
        const auto manager = platform::OpenServiceManager(error);
        if (!manager) return;
        platform::ServiceStatus status;
        if (manager->Query("MySQL5", status) != 0) return;
        manager->Stop("MySQL5", status);
        for (int i = 0; i < 600; ++i) {
            if (manager->Query("MySQL5", status) != 0 || status.state == platform::kServiceStopped)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        manager->Remove("MySQL5");
    }
};

}  // namespace tavo::test
