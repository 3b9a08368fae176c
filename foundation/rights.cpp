/*
 * Probes whether the program can write to the user's and the machine's registry hives by writing,
 * reading back and removing a test value, and offers a few process checks. Each probe stops at its
 * first failing step and Failed records it into one RegistryWriteProblem, which keeps only the
 * earliest failure across both probes. Running processes are listed through the platform layer
 * into one '|'-joined string that IsProcessRunning searches.
 */
#include "foundation/rights.h"

#include "foundation/dialogs.h"
#include "foundation/text.h"
#include "platform/identity.h"
#include "platform/process_list.h"
#include "platform/registry.h"

namespace tavo {
namespace {

constexpr char kTestName[] = "TESTKey";
constexpr char kTestValue[] = "TESTValue";
constexpr size_t kProcessLimit = 20001;

// Keeps the first failure of a probe, with the hive's own reason.
bool Failed(const platform::Registry& reg, RegistryWriteProblem& problem) {
    // Only the first failure is kept; later ones leave the record untouched. A failure the hive
    // did not classify is stored as Other, so kind is never None after a failure.
    if (problem.kind == platform::RegFailure::None) {
        problem.kind = reg.LastFailure() == platform::RegFailure::None ? platform::RegFailure::Other
                                                                       : reg.LastFailure();
        problem.reason = reg.LastError();
        problem.file = reg.File();
    }
    // Always false, so a probe can return Failed(...) as its own result.
    return false;
}

bool UserProbe(RegistryWriteProblem& problem) {
    platform::Registry reg(platform::RegHive::CurrentUser);
    if (!reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", true))
        return Failed(reg, problem);
    if (!reg.WriteString(kTestName, kTestValue)) return Failed(reg, problem);
    const auto back = reg.ReadString(kTestName);
    // The value must read back exactly; a missing value fails too.
    if (back != kTestValue) return Failed(reg, problem);
    if (!reg.DeleteValue(kTestName)) return Failed(reg, problem);
    return true;
}

bool MachineProbe(RegistryWriteProblem& problem) {
    const std::string key =
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\WEXATEST_TEST";
    platform::Registry reg(platform::RegHive::LocalMachine);
    if (!reg.KeyExists(key)) {
        // A damaged hive is reported at once rather than creating the key in it.
        if (reg.LastFailure() == platform::RegFailure::Damaged) return Failed(reg, problem);
        if (!reg.OpenKey(key, true)) return Failed(reg, problem);
        if (!reg.WriteString(kTestName, kTestValue)) return Failed(reg, problem);
    } else if (!reg.OpenKeyReadOnly(key)) {
        return Failed(reg, problem);
    }
    const auto back = reg.ReadString(kTestName);
    if (back != kTestValue) return Failed(reg, problem);
    reg.CloseKey();
    // The key is closed before it is deleted.
    if (!reg.DeleteKey(key)) return Failed(reg, problem);
    return true;
}

}  // namespace

bool TestRegistryWrite(RegistryWriteProblem* problem) {
    RegistryWriteProblem found;
    const bool user = UserProbe(found);
    // Both probes run even when the first fails, so the machine's test key is still handled; found
    // keeps the earlier failure.
    const bool machine = MachineProbe(found);
    if (problem) *problem = found;
    return user && machine;
}

bool TestRegistryReach(RegistryWriteProblem* problem) {
    RegistryWriteProblem found;
    platform::Registry reg(platform::RegHive::LocalMachine);
    // Failed runs only when CanWrite is false, and itself yields false.
    const bool reached = reg.CanWrite() || Failed(reg, found);
    if (problem) *problem = found;
    return reached;
}

bool IsAdministrator() {
    return platform::IsAdministrator();
}

bool IsNewerThanVista() {
    return true;
}

std::string RunningProcessNames() {
    const auto names = platform::RunningProcessFileNames(kProcessLimit);
    if (!names) {
        ShowNotice("ProzessID-Array zu klein", bi_none);
        return {};
    }
    std::string list;
    for (const std::string& name : *names) list += name + "|";
    return list;
}

bool IsProcessRunning(const std::string& name) {
    const std::string wanted = Trim(name);
    if (wanted.empty()) return false;
    // Both sides are framed with '|' so only whole names match: "sh" does not match an entry
    // "bash".
    return ContainsText("|" + wanted + "|", "|" + RunningProcessNames() + "|");
}

}  // namespace tavo
