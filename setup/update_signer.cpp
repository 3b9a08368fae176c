/*
 * Guards the replacement of an installed product by checking the setup's signer. The fingerprint
 * and key list recorded in the uninstall entry are compared with the running setup's fingerprint,
 * and the check counts only a valid signature. CheckUpdateSigner reads the record, logs it, and on
 * refusal makes a fatal stop with a German message built from both fingerprints. WriteSignerRecord
 * stores the running signer and the maker key list into an entry the caller has already opened.
 * SetupSignerStatus gathers the same facts for a status report.
 */
#include "setup/update_signer.h"

#include <algorithm>
#include <sstream>

#include "foundation/log.h"
#include "setup/installed_product.h"
#include "setup/maker_keys.h"
#include "setup/setup_signer.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

constexpr char kSignerValue[] = "Signatur";
constexpr char kKeyListValue[] = "Signaturschluessel";

// Empty items are dropped, so "A,,B" gives {A, B} and an empty text gives an empty list.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

std::string JoinList(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// The running setup's fingerprint when its signature holds; empty otherwise.
std::string ValidFingerprint(const SetupSigner& signer) {
    return signer.verdict == SignatureVerdict::Valid ? signer.fingerprint : std::string();
}

std::string VerdictWord(SignatureVerdict verdict) {
    switch (verdict) {
        case SignatureVerdict::Valid:
            return "gültig";
        case SignatureVerdict::Unsigned:
            return "nicht signiert";
        case SignatureVerdict::UnknownKey:
            return "unbekannter Schlüssel";
        case SignatureVerdict::Invalid:
            return "ungültig";
        case SignatureVerdict::NoSetup:
            break;
    }
    // NoSetup, and any value outside the switch, gives "keine Setup-Datei".
    return "keine Setup-Datei";
}

}  // namespace

InstalledSigner ReadInstalledSigner() {
    InstalledSigner installed;
    platform::Registry reg(platform::RegHive::LocalMachine);
    const std::string key(kProductUninstallKey);
    // A missing entry gives empty values, which SignerMayReplace accepts.
    if (!reg.KeyExists(key) || !reg.OpenKeyReadOnly(key)) return installed;
    installed.fingerprint = reg.ReadString(kSignerValue).value_or("");
    installed.keyList = SplitList(reg.ReadString(kKeyListValue).value_or(""));
    reg.CloseKey();
    return installed;
}

bool SignerMayReplace(const InstalledSigner& installed, const std::string& runningFingerprint) {
    if (installed.fingerprint.empty()) return true;
    if (runningFingerprint.empty()) return false;
    if (runningFingerprint == installed.fingerprint) return true;
    const auto& list = installed.keyList;
    const auto own = std::find(list.begin(), list.end(), installed.fingerprint);
    // A key counts only when it comes after the installed key in the list. With list {A, B, C} and
    // installed B, C is accepted and A is refused. An installed key that is absent from the list
    // admits only itself.
    return own != list.end() && std::find(own + 1, list.end(), runningFingerprint) != list.end();
}

std::string UpdateSignerRefusal(const std::string& installed, const std::string& running) {
    // The values after "|" fill %a and %b, and an unsigned setup shows as "nicht signiert".
    return "Dieses Setup ist nicht mit dem Schlüssel der installierten Version signiert und darf "
           "sie nicht ersetzen.\r\nInstalliert: %a\r\nSetup: %b\r\nDie Installation bleibt "
           "unverändert.|" +
           installed + "|" + (running.empty() ? std::string("nicht signiert") : running);
}

bool CheckUpdateSigner() {
    const InstalledSigner installed = ReadInstalledSigner();
    // A setup whose signature does not verify counts as unsigned here, so it can replace only an
    // installation with no recorded signer.
    const std::string running = ValidFingerprint(RunningSetupSigner());
    WriteLog("Signatur der Installation: " +
             (installed.fingerprint.empty() ? std::string("keine") : installed.fingerprint));
    if (SignerMayReplace(installed, running)) return true;
    // The fatal stop ends the program in order, so false reaches the caller only if that end
    // returns.
    StopWithMessage(UpdateSignerRefusal(installed.fingerprint, running), true);
    return false;
}

bool WriteSignerRecord(platform::Registry& reg) {
    const std::string running = ValidFingerprint(RunningSetupSigner());
    // Both values are always written, empty for an unsigned setup, so a new record replaces any
    // earlier signer.
    const std::string list = running.empty() ? std::string() : JoinList(MakerKeyFingerprints());
    return reg.WriteString(kSignerValue, running) && reg.WriteString(kKeyListValue, list);
}

SignerStatus SetupSignerStatus() {
    const SetupSigner signer = RunningSetupSigner();
    SignerStatus status;
    status.fingerprint = signer.fingerprint;
    status.verdict = VerdictWord(signer.verdict);
    status.testKey = signer.testKey;
    // This reads the registry on every call.
    status.installedFingerprint = ReadInstalledSigner().fingerprint;
    return status;
}

}  // namespace tavo
