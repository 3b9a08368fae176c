#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// OpenSSL's key type, declared as its own header does.
struct evp_pkey_st;

namespace tavo {

// The maker's keys are Ed25519 keys, handled through OpenSSL's EVP interface alone. A key is
// known by its fingerprint: the SHA-256 digest of its 32-byte raw public key, written as 64
// lower-case hex digits.
using KeyFingerprint = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

std::string FingerprintText(const KeyFingerprint& fingerprint);
// Nothing unless the text is exactly 64 hex digits.
std::optional<KeyFingerprint> ParseFingerprint(std::string_view text);

class SigningKey {
  public:
    // A private or a public key in PEM form; nothing when it is no Ed25519 key.
    static std::optional<SigningKey> FromPem(std::string_view pem);
    // The same from a file; error names the file and the reason.
    static std::optional<SigningKey> ReadPemFile(const std::string& file, std::string& error);
    // A new private key from the system's random source.
    static std::optional<SigningKey> Generate();

    bool HasPrivatePart() const { return private_; }
    const KeyFingerprint& Fingerprint() const { return fingerprint_; }
    std::string PublicPem() const;
    // Empty for a public key.
    std::string PrivatePem() const;

    // Nothing without the private part or when signing fails.
    std::optional<Ed25519Signature> Sign(std::span<const std::uint8_t> message) const;
    bool Verify(std::span<const std::uint8_t> message, const Ed25519Signature& signature) const;

  private:
    struct Free {
        void operator()(evp_pkey_st* key) const;
    };
    static std::optional<SigningKey> Take(evp_pkey_st* key, bool withPrivatePart);

    std::unique_ptr<evp_pkey_st, Free> key_;
    bool private_ = false;
    KeyFingerprint fingerprint_{};
};

}  // namespace tavo
