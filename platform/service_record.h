#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/service_manager.h"

namespace tavo::platform {

// The service's record in the machine registry, as Windows keeps it under
// \SYSTEM\CurrentControlSet\Services\<name>: ImagePath, Start (2 automatic, 3 on demand),
// Type (0x10 own process, + 0x100 interactive), ErrorControl (1), DisplayName, ObjectName
// (the account; "LocalSystem" for the caller's), Description, DeleteFlag (1: marked for
// deletion). Beside them: AccountCreated (1: the setup created the account, removal deletes it).
struct ServiceRecord {
    std::string imagePath;
    std::string displayName;
    std::string account;  // empty for the caller's account
    std::string description;
    bool autoStart = false;
    bool accountCreated = false;
    bool deleteFlag = false;
};

// True when the machine registry's service key can be written.
bool ServiceRecordsWritable();
std::optional<ServiceRecord> ReadServiceRecord(const std::string& name);
bool WriteServiceRecord(const std::string& name, const ServiceConfig& config, bool accountCreated);
bool MarkServiceForDeletion(const std::string& name);
// Sets or clears the mark AccountCreated alone. A removal that keeps the service's data clears
// it before the service goes, so that the account owning the data stays.
bool SetServiceAccountCreated(const std::string& name, bool created);
bool DeleteServiceRecord(const std::string& name);

// A service name Windows accepts: 1 to 256 characters, no "/" or "\".
bool ValidServiceName(const std::string& name);

// The folder a service program runs in: the folder above "bin/" for a program in one, else
// the program's own folder.
std::string ServiceWorkingFolder(const std::string& program);

}  // namespace tavo::platform
