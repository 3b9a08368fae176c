/*
 * Decides whether a setup file's signature block comes from a trusted key and holds, and signs
 * setup files. CheckSignature on a container matches the block's fingerprint against the trusted
 * keys and verifies the stored signature over SignedMessage. The path overload opens the file
 * first. SignSetupFile refuses keys without a private part and files that are unreadable or
 * damaged, then signs the container's message and hands the block to StoreSignature.
 */
#include "payload/setup_signature.h"

#include <vector>

namespace tavo {

SignatureCheck CheckSignature(const PayloadContainer& container,
                              std::span<const SigningKey> trusted) {
    SignatureCheck check;
    if (!container.Signature()) {
        check.verdict = SignatureVerdict::Unsigned;
        return check;
    }
    const StoredSignature& stored = *container.Signature();
    check.signer = stored.fingerprint;
    // The verdict stays UnknownKey unless some trusted key has the same fingerprint; the first
    // such key decides, and keyIndex names it whether or not the signature holds.
    check.verdict = SignatureVerdict::UnknownKey;
    for (std::size_t i = 0; i < trusted.size(); ++i) {
        if (trusted[i].Fingerprint() != stored.fingerprint) continue;
        check.keyIndex = i;
        check.verdict = trusted[i].Verify(container.SignedMessage(), stored.signature)
                            ? SignatureVerdict::Valid
                            : SignatureVerdict::Invalid;
        break;
    }
    return check;
}

SignatureCheck CheckSignature(const std::string& executable, std::span<const SigningKey> trusted) {
    const auto container = PayloadContainer::Open(executable);
    // A default SignatureCheck carries the NoSetup verdict, so an unopenable file reports NoSetup.
    return container ? CheckSignature(*container, trusted) : SignatureCheck{};
}

bool SignSetupFile(const std::string& executable, const SigningKey& key, std::string& error) {
    if (!key.HasPrivatePart()) {
        error = "der Schlüssel ist kein privater Schlüssel";
        return false;
    }
    const auto container = PayloadContainer::Open(executable);
    if (!container) {
        error = "keine Setup-Datei (Verzeichnis oder Trailer fehlt): " + executable;
        return false;
    }
    // A signature vouches for the bytes: a damaged file must not receive one.
    if (const std::vector<std::string> damaged = DamagedParts(executable); !damaged.empty()) {
        error = "beschädigt (" + damaged.front() + "): " + executable;
        return false;
    }
    const auto signature = key.Sign(container->SignedMessage());
    if (!signature) {
        error = "Signieren fehlgeschlagen";
        return false;
    }
    return StoreSignature(executable, {key.Fingerprint(), *signature}, error);
}

}  // namespace tavo
