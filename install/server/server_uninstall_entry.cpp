/*
 * Writes the server's uninstall entry under HKEY_LOCAL_MACHINE, keyed by the service name. Values
 * that already hold the wanted text are left alone. The install date is written only when the key
 * is created, so the first installation's date survives later runs.
 */
#include "install/server/server_uninstall_entry.h"

#include "foundation/app_info.h"
#include "foundation/dates.h"
#include "install/server/server_service.h"
#include "platform/names.h"
#include "platform/registry.h"
#include "setup/installed_product.h"
#include "setup/registry_failure.h"
#include "setup/step_list.h"

namespace tavo {
namespace {

constexpr std::uint8_t kDateCode = 6;  // DD.MM.YYYY

}  // namespace

std::string ServerUninstallCommand(const std::string& serverDir) {
    return serverDir + platform::ExecutableName(AppInfo.ProgramName) + " /uninstall /MySQL";
}

bool WriteValueIfChanged(platform::Registry& key, const std::string& name,
                         const std::string& value) {
    // A value of another type holding the same text is still rewritten, now as a string.
    if (key.GetDataType(name) == platform::RegValueType::String && key.ReadString(name) == value)
        return true;
    return key.WriteString(name, value);
}

bool RegisterServerUninstallEntry(const std::string& serverDir) {
    AddStep("Registryeinträge für MySQL aktualisieren", kStepOpen);
    platform::Registry reg(platform::RegHive::LocalMachine);
    bool existed = false;
    // Every write counts: an entry that only looks right would be reported as written.
    const bool written =
        reg.CreateKey(UninstallKey(kServerServiceName), &existed) &&
        reg.OpenKey(UninstallKey(kServerServiceName), false) &&
        (existed || reg.WriteString("Installiert", DateText(kDateCode, NowDateTime()))) &&
        WriteValueIfChanged(reg, "DisplayName", kServerDisplayName) &&
        WriteValueIfChanged(reg, "UninstallString", ServerUninstallCommand(serverDir)) &&
        WriteValueIfChanged(reg, "Pfad", serverDir);
    // The DisplayName is read back, so a write that reported success but left other text still
    // counts as a failure.
    const bool ok = written && reg.ReadString("DisplayName").value_or("") == kServerDisplayName;
    AddStepResult(ok);
    if (!ok) AddStep(RegistryFailureText(reg), kStepError);
    // Runs on failure too, after the error line has read the failure from the open key.
    reg.CloseKey();
    return ok;
}

}  // namespace tavo
