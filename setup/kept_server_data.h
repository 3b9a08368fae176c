#pragma once

#include <optional>
#include <string>

namespace tavo {

// Databases that a removal kept, and the account that owns them. The removal keeps that
// account (a server started from the kept data needs it) and records here, in the machine
// registry, the server folder, the account, its uid and whether the setup had made the
// account. A new installation into that folder takes the data over and hands the mark back
// to the service's record, so that a later removal with the data deletes the account.
struct KeptServerData {
    std::string serverDir;  // with trailing "/"
    std::string account;
    long long uid = -1;  // -1 when the account had no uid on record
    bool accountCreated = false;
};

// The record, when there is one (only one server of this setup is on record at a time).
std::optional<KeptServerData> ReadKeptServerData();
bool RecordKeptServerData(const KeptServerData& kept);
// Deletes the record; true when none is left.
bool ForgetKeptServerData();

// For a removal that keeps the databases of serverDir: records the account the service runs
// under and clears the service's mark AccountCreated, so that deleting the service leaves
// the account. Nothing for a service without an account of its own. A step line tells. False
// when the mark could not be cleared: deleting the service would then delete the account.
bool KeepServerAccount(const std::string& serverDir, const std::string& serviceName);

// For a removal that deletes the databases of serverDir: the record of that folder goes.
void ForgetKeptServerDataOf(const std::string& serverDir);

}  // namespace tavo
