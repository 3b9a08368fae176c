#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace tavo {

// The signer an installation was made with, recorded in the product's uninstall entry:
// "Signatur" the fingerprint of the key that signed the installing setup, and
// "Signaturschluessel" that setup's key list (fingerprints, comma-separated, oldest first).
// Both empty for an installation from before signed setups or from an unsigned setup.
struct InstalledSigner {
    std::string fingerprint;
    std::vector<std::string> keyList;
};

InstalledSigner ReadInstalledSigner();

// Whether a setup signed with runningFingerprint (empty: unsigned) may replace the installed
// product: with nothing recorded any setup may; otherwise only one signed with the recorded
// key or with a key that the recorded list names after it (its successor, or a later one).
bool SignerMayReplace(const InstalledSigner& installed, const std::string& runningFingerprint);

// The one check before the installed product is replaced, for every path that does it (the
// update, the repair): a setup the installation does not accept is a fatal stop with a German
// message (status 1) before anything is changed. True when the run may go on.
bool CheckUpdateSigner();

std::string UpdateSignerRefusal(const std::string& installed, const std::string& running);

// Writes the running setup's signer and key list into the opened uninstall entry; false when
// the registry refused.
bool WriteSignerRecord(platform::Registry& reg);

// What "/status" tells of signatures: the running setup's signer and verdict and the
// fingerprint recorded for the installed product (empty when none).
struct SignerStatus {
    std::string fingerprint;  // the running setup's signer; empty when unsigned
    std::string verdict;      // "gültig", "nicht signiert", "unbekannter Schlüssel", "ungültig"
    bool testKey = false;
    std::string installedFingerprint;
};
SignerStatus SetupSignerStatus();

}  // namespace tavo
