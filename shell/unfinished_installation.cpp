/*
 * Records the start of an installation in its uninstall entry under HKEY_LOCAL_MACHINE with the
 * mark "InstallationLaeuft", removes the mark when the installation is done, and answers whether
 * an entry still carries it. Each function opens its own registry handle and closes the key before
 * returning. It handles only the installation mark and gives no failure text.
 */
#include "shell/unfinished_installation.h"

#include "foundation/dates.h"
#include "foundation/log.h"
#include "platform/registry.h"

namespace tavo {
namespace {

constexpr char kMark[] = "InstallationLaeuft";
constexpr std::uint8_t kDateCode = 6;  // DD.MM.YYYY

}  // namespace

bool RecordInstallationStart(const InstallationRecord& record) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key(record.key);
    bool existed = false;
    // The chain stops at the first refusal, with the mark written first. The date is written only
    // for a new key, and an existing DisplayName is kept.
    const bool written =
        reg.CreateKey(key, &existed) && reg.OpenKey(key, false) && reg.WriteInteger(kMark, 1) &&
        (existed || reg.WriteString("Installiert", DateText(kDateCode, NowDateTime()))) &&
        reg.WriteString("Pfad", record.folder) &&
        reg.WriteString("UninstallString", record.uninstallString) &&
        (reg.ReadString("DisplayName") || reg.WriteString("DisplayName", record.displayName));
    WriteLog("Installation begonnen: " + key + (written ? "" : ": " + reg.LastError()));
    reg.CloseKey();
    return written;
}

bool RecordInstallationEnd(std::string_view key) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    // When the key cannot be opened, the function returns without a log line.
    if (!reg.OpenKey(path, false)) return false;
    // An entry without the mark counts as finished.
    const bool done = !reg.ValueExists(kMark) || reg.DeleteValue(kMark);
    WriteLog("Installation abgeschlossen: " + path + (done ? "" : ": " + reg.LastError()));
    reg.CloseKey();
    return done;
}

bool InstallationUnfinished(std::string_view key) {
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string path(key);
    if (!reg.KeyExists(path) || !reg.OpenKeyReadOnly(path)) return false;
    const bool marked = reg.ValueExists(kMark);
    reg.CloseKey();
    return marked;
}

}  // namespace tavo
