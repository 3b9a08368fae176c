#include "setup/maker_keys.h"

namespace tavo {

std::span<const SigningKey> MakerKeys() {
    static const std::vector<SigningKey> keys = [] {
        std::vector<SigningKey> read;
        // The build has checked each text's form; a key OpenSSL cannot read is trusted nowhere.
        for (const std::string_view pem : MakerKeyPems())
            if (auto key = SigningKey::FromPem(pem); key && !key->HasPrivatePart())
                read.push_back(std::move(*key));
        return read;
    }();
    return keys;
}

std::vector<std::string> MakerKeyFingerprints() {
    std::vector<std::string> fingerprints;
    for (const SigningKey& key : MakerKeys())
        fingerprints.push_back(FingerprintText(key.Fingerprint()));
    return fingerprints;
}

}  // namespace tavo
