#pragma once

#include <string>

#include "payload/setup_signature.h"

namespace tavo {

// The maker's signature on the running setup, checked against the keys compiled into it
// (maker_keys.h).
struct SetupSigner {
    SignatureVerdict verdict = SignatureVerdict::NoSetup;
    std::string fingerprint;  // the signer's, as 64 hex digits; empty without a signature
    bool testKey = false;     // a build without a configured key: only the test key is trusted
};

// The signer of the setup file the payloads are read from (the running program).
SetupSigner RunningSetupSigner();

// The signer in words, for the startup report and the log: "<fingerprint> gültig",
// "... gültig (Testschlüssel)", "nicht signiert", "<fingerprint> unbekannter Schlüssel",
// "<fingerprint> ungültig", "keine Setup-Datei".
std::string SignerText(const SetupSigner& signer);

// Who may run a setup without a signature. A build with a configured key refuses it always;
// a build without one lets the wizard run it and an unattended run only when its answer file
// says "Unsigniert=1".
enum class UnsignedUse { Wizard, Unattended, UnattendedAllowed };

// The start's check, before the first page and before any unattended work: a signature that
// does not hold, an unknown signer or a refused unsigned setup is a fatal stop with a German
// message (status 1). True when the run may go on; the verdict goes to the log either way.
bool CheckSetupSignature(UnsignedUse use);

// The messages of that stop.
std::string InvalidSignatureMessage();
std::string UnknownSignerMessage(const std::string& fingerprint);
std::string UnsignedSetupMessage(UnsignedUse use);

}  // namespace tavo
