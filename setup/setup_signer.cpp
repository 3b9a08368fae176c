/*
 * Checks the running setup's signature against the compiled maker keys and turns the verdict into
 * log text and stop messages. CheckSetupSignature gets the verdict from RunningSetupSigner, logs
 * it through SignerText, and lets only Valid pass directly; Unsigned passes only through
 * UnsignedAccepted. Every other verdict stops with a fatal message.
 */
#include "setup/setup_signer.h"

#include "foundation/log.h"
#include "payload/payload_frames.h"
#include "setup/maker_keys.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

constexpr char kDownloadAgain[] = "\r\nBitte laden Sie das Setup erneut herunter.";

// A setup without a signature may run here.
bool UnsignedAccepted(UnsignedUse use) {
    // Example: a build without a configured key accepts Wizard and UnattendedAllowed but not
    // Unattended; a build with a configured key accepts no use.
    return !SigningKeyConfigured() && use != UnsignedUse::Unattended;
}

}  // namespace

SetupSigner RunningSetupSigner() {
    const SignatureCheck check = CheckSignature(PayloadSourceFile(), MakerKeys());
    SetupSigner signer;
    signer.verdict = check.verdict;
    // Only verdicts that name a signer get a fingerprint; Unsigned and NoSetup leave it empty.
    if (check.verdict != SignatureVerdict::Unsigned && check.verdict != SignatureVerdict::NoSetup)
        signer.fingerprint = FingerprintText(check.signer);
    // testKey follows the build alone, whatever the verdict.
    signer.testKey = !SigningKeyConfigured();
    return signer;
}

std::string SignerText(const SetupSigner& signer) {
    switch (signer.verdict) {
        case SignatureVerdict::Valid:
            return signer.fingerprint + " gültig" + (signer.testKey ? " (Testschlüssel)" : "");
        case SignatureVerdict::Unsigned:
            return "nicht signiert";
        case SignatureVerdict::UnknownKey:
            return signer.fingerprint + " unbekannter Schlüssel";
        case SignatureVerdict::Invalid:
            return signer.fingerprint + " ungültig";
        case SignatureVerdict::NoSetup:
            // NoSetup leaves the switch, so the text after it serves that verdict and any value
            // not listed.
            break;
    }
    return "keine Setup-Datei";
}

std::string InvalidSignatureMessage() {
    return std::string(
               "Die Signatur der Setup-Datei ist ungültig: Die Datei wurde nach dem "
               "Signieren verändert und kann nicht verwendet werden.") +
           kDownloadAgain;
}

// The fingerprint follows the download hint after "|" as the %a value.
std::string UnknownSignerMessage(const std::string& fingerprint) {
    return std::string(
               "Die Setup-Datei ist mit einem unbekannten Schlüssel (%a) signiert und "
               "kann nicht verwendet werden.") +
           kDownloadAgain + "|" + fingerprint;
}

std::string UnsignedSetupMessage(UnsignedUse use) {
    // Only an unattended run of a build without a configured key gets the answer-file hint; every
    // other case reads as a plain refusal.
    if (!SigningKeyConfigured() && use == UnsignedUse::Unattended)
        return "Die Setup-Datei ist nicht signiert. Ein unbeaufsichtigter Lauf verwendet sie nur "
               "mit \"Unsigniert=1\" in der Antwortdatei.";
    return std::string("Die Setup-Datei ist nicht signiert und kann nicht verwendet werden.") +
           kDownloadAgain;
}

bool CheckSetupSignature(UnsignedUse use) {
    const SetupSigner signer = RunningSetupSigner();
    // The verdict reaches the log before any stop.
    WriteLog("Signatur: " + SignerText(signer));
    switch (signer.verdict) {
        case SignatureVerdict::Valid:
            return true;
        case SignatureVerdict::Unsigned:
            if (UnsignedAccepted(use)) {
                WriteLog("Signatur: Setup ohne Signatur zugelassen (Build ohne Signaturschlüssel)");
                return true;
            }
            StopWithMessage(UnsignedSetupMessage(use), true);
            return false;
        case SignatureVerdict::UnknownKey:
            StopWithMessage(UnknownSignerMessage(signer.fingerprint), true);
            return false;
        case SignatureVerdict::Invalid:
        // An invalid signature and a missing setup file share the invalid-signature message.
        case SignatureVerdict::NoSetup:
            break;
    }
    StopWithMessage(InvalidSignatureMessage(), true);
    return false;
}

}  // namespace tavo
