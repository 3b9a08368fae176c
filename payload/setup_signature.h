#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "payload/payload_container.h"
#include "payload/signing_key.h"

namespace tavo {

// The maker's signature of a setup file: an Ed25519 signature over the file's digest record
// (the payload directory with its place in the file, payload_container.h), kept in a block
// before the trailer together with the signer's fingerprint. The digests tie every byte of
// the program and the payloads to that record, so one signature check and the digest check
// together vouch for the whole file.

enum class SignatureVerdict {
    Valid,       // signed by one of the trusted keys, and the signature holds
    Unsigned,    // no signature block
    UnknownKey,  // signed by a key that is not trusted
    Invalid,     // signed in a trusted key's name, but the signature does not hold
    NoSetup,     // no payload directory or trailer to check
};

struct SignatureCheck {
    SignatureVerdict verdict = SignatureVerdict::NoSetup;
    KeyFingerprint signer{};   // the fingerprint the signature block names
    std::size_t keyIndex = 0;  // the trusted key that holds (Valid only)
};

SignatureCheck CheckSignature(const PayloadContainer& container,
                              std::span<const SigningKey> trusted);
SignatureCheck CheckSignature(const std::string& executable, std::span<const SigningKey> trusted);

// Signs a setup file in place (a former signature is replaced). A file whose parts do not
// match their digests is not signed; false with a reason.
bool SignSetupFile(const std::string& executable, const SigningKey& key, std::string& error);

}  // namespace tavo
