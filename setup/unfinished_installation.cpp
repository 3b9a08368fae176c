/*
 * Records in a product's uninstall entry under HKEY_LOCAL_MACHINE that an installation or an
 * update is under way, and removes the marks when it is done. The start functions write their mark
 * before anything else and log the outcome. On failure they hand the registry's error text to the
 * caller. Completion removes both marks in a single pass. The two queries open the entry read-only
 * and report only whether a mark value is present. A key that is missing or cannot be opened
 * counts as unmarked.
 */
#include "setup/unfinished_installation.h"

#include "foundation/dates.h"
#include "foundation/log.h"
#include "platform/registry.h"
#include "setup/registry_failure.h"

namespace tavo {
namespace {

constexpr char kMark[] = "InstallationLaeuft";
constexpr char kUpdateMark[] = "UpdateLaeuft";

// Returns false when the key is missing or cannot be opened, so an absent entry counts as
// unmarked.
bool EntryHas(std::string_view key, const char* mark) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    if (!reg.KeyExists(path) || !reg.OpenKeyReadOnly(path)) return false;
    const bool marked = reg.ValueExists(mark);
    reg.CloseKey();
    return marked;
}
constexpr std::uint8_t kDateCode = 6;  // DD.MM.YYYY

}  // namespace

bool RecordInstallationStart(const InstallationRecord& record, std::string* failure) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key(record.key);
    bool existed = false;
    // The chain stops at the first refusal, and the mark is written before the other values, so
    // any later failure still leaves a marked entry. The date is written only for a new key, and
    // an existing DisplayName, even an empty one, is kept.
    const bool written =
        reg.CreateKey(key, &existed) && reg.OpenKey(key, false) && reg.WriteInteger(kMark, 1) &&
        (existed || reg.WriteString("Installiert", DateText(kDateCode, NowDateTime()))) &&
        reg.WriteString("Pfad", record.folder) &&
        reg.WriteString("UninstallString", record.uninstallString) &&
        (reg.ReadString("DisplayName") || reg.WriteString("DisplayName", record.displayName));
    WriteLog("Installation begonnen: " + key + (written ? "" : ": " + reg.LastError()));
    // The failure text is filled only when the caller passed a pointer, and only while reg still
    // carries the error.
    if (!written && failure) *failure = RegistryFailureText(reg);
    reg.CloseKey();
    return written;
}

bool RecordUpdateStart(std::string_view key, std::string* failure) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    const bool written = reg.OpenKey(path, false) && reg.WriteInteger(kUpdateMark, 1);
    WriteLog("Update begonnen: " + path + (written ? "" : ": " + reg.LastError()));
    if (!written && failure) *failure = RegistryFailureText(reg);
    reg.CloseKey();
    return written;
}

bool RecordInstallationEnd(std::string_view key, std::string* failure) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    // When the key cannot be opened, the function returns without a log line.
    if (!reg.OpenKey(path, false)) {
        if (failure) *failure = RegistryFailureText(reg);
        return false;
    }
    bool done = true;
    for (const char* mark : {kMark, kUpdateMark})
        done = (!reg.ValueExists(mark) || reg.DeleteValue(mark)) && done;
    WriteLog("Installation abgeschlossen: " + path + (done ? "" : ": " + reg.LastError()));
    if (!done && failure) *failure = RegistryFailureText(reg);
    reg.CloseKey();
    return done;
}

bool InstallationUnfinished(std::string_view key) {
    return EntryHas(key, kMark);
}

bool UpdateUnfinished(std::string_view key) {
    return EntryHas(key, kUpdateMark);
}

}  // namespace tavo
