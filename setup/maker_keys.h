#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "payload/signing_key.h"

namespace tavo {

// The maker's public keys compiled into this program (cmake/TavoSigning.cmake), oldest first:
// each key's successor is the key after it. The build signs with the newest.
std::span<const std::string_view> MakerKeyPems();
// The same keys, read once.
std::span<const SigningKey> MakerKeys();
// Their fingerprints in the same order.
std::vector<std::string> MakerKeyFingerprints();

// False for a build without a configured key: it trusts the test key of the sources alone.
bool SigningKeyConfigured();

}  // namespace tavo
