/*
 * Keeps, under one fixed machine-registry key, the record of a server folder whose databases a
 * removal left behind, with the service account that owns them. KeepServerAccount reads the
 * service's record, writes the kept record through RecordKeptServerData and then clears the
 * service's AccountCreated mark. ReadKeptServerData gives the record back, and
 * ForgetKeptServerData or ForgetKeptServerDataOf delete it. Each new record overwrites the values
 * under the same key, so only one server is on record at a time.
 */
#include "setup/kept_server_data.h"

#include <pwd.h>

#include "foundation/log.h"
#include "platform/registry.h"
#include "platform/service_record.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

// The maker's key, beside the uninstall entries: the removal deleted those.
constexpr char kKeptKey[] = "\\Software\\WEXA\\MySQL5\\BehalteneDaten";

}  // namespace

std::optional<KeptServerData> ReadKeptServerData() {
    platform::Registry reg(platform::RegHive::LocalMachine);
    // A missing key and a key that cannot be opened read-only both count as no record.
    if (!reg.KeyExists(kKeptKey) || !reg.OpenKeyReadOnly(kKeptKey)) return std::nullopt;
    KeptServerData kept;
    kept.serverDir = reg.ReadString("Pfad").value_or("");
    kept.account = reg.ReadString("Konto").value_or("");
    kept.uid = reg.ReadInteger("Uid").value_or(-1);
    // The mark counts only when the value is exactly 1: a missing value, 0 or any other number
    // gives false.
    kept.accountCreated = reg.ReadInteger("KontoAngelegt").value_or(0) == 1;
    // A record without a folder or an account is treated as absent, since no installation folder
    // could match it.
    if (kept.serverDir.empty() || kept.account.empty()) return std::nullopt;
    return kept;
}

bool RecordKeptServerData(const KeptServerData& kept) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    // The chain stops at the first failed write, so later values stay unwritten while earlier ones
    // remain in the registry.
    const bool written = reg.OpenKey(kKeptKey, true) && reg.WriteString("Pfad", kept.serverDir) &&
                         reg.WriteString("Konto", kept.account) &&
                         reg.WriteInteger("Uid", static_cast<std::int32_t>(kept.uid)) &&
                         reg.WriteInteger("KontoAngelegt", kept.accountCreated ? 1 : 0);
    // The log line is written either way; on failure it ends with the store's reason.
    WriteLog("Behaltene Daten: " + kept.serverDir + ", Konto " + kept.account +
             (written ? "" : ": " + reg.LastError()));
    return written;
}

bool ForgetKeptServerData() {
    platform::Registry reg(platform::RegHive::LocalMachine);
    // Also true when there was no record to delete.
    return !reg.KeyExists(kKeptKey) || reg.DeleteKey(kKeptKey);
}

bool KeepServerAccount(const std::string& serverDir, const std::string& serviceName) {
    const auto record = platform::ReadServiceRecord(serviceName);
    // With no service record, or a service without its own account, there is nothing to keep; true
    // lets the removal go on.
    if (!record || record->account.empty()) return true;
    // A null entry means the account is unknown to the system; its uid is then recorded as -1.
    const passwd* entry = ::getpwnam(record->account.c_str());
    // A record of an earlier removal that already passed the mark on keeps it.
    const auto earlier = ReadKeptServerData();
    // Example: an earlier removal recorded /opt/srv/ with account mysql and the mark set, and the
    // service's record now lacks the mark; the same folder and account keep created true.
    const bool created =
        record->accountCreated || (earlier && earlier->serverDir == serverDir &&
                                   earlier->account == record->account && earlier->accountCreated);
    const bool recorded = RecordKeptServerData(
        {serverDir, record->account, entry ? static_cast<long long>(entry->pw_uid) : -1, created});
    // Without the record the account still stays: an account too many harms nobody, kept
    // databases without theirs could not be opened again.
    const bool kept =
        !record->accountCreated || platform::SetServiceAccountCreated(serviceName, false);
    // Error when the mark stays, open when only the record failed, ok when both held.
    AddStep("Das Dienstkonto %a bleibt für die Datenbanken erhalten|" + record->account,
            !kept      ? kStepError
            : recorded ? kStepOk
                       : kStepOpen);
    return kept;
}

void ForgetKeptServerDataOf(const std::string& serverDir) {
    const auto kept = ReadKeptServerData();
    // A record of another folder is left as it is.
    if (kept && kept->serverDir == serverDir) ForgetKeptServerData();
}

}  // namespace tavo
