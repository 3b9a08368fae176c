/*
 * Wraps an OpenSSL Ed25519 key as a SigningKey and converts fingerprints to and from hex text.
 * Every way in (PEM text, PEM file, generation) ends in Take, which accepts only Ed25519 keys and
 * derives the fingerprint as the SHA-256 digest of the 32-byte raw public key. Sign and Verify use
 * EVP's one-shot digest-sign interface over the whole message. PEM output goes through a memory
 * BIO whose text is copied out before it is freed. Unique pointers with OpenSSL's free functions
 * release each BIO, context and key on every return path.
 */
#include "payload/signing_key.h"

#include <fstream>
#include <sstream>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "payload/payload_container.h"

namespace tavo {
namespace {

constexpr std::size_t kRawKeySize = 32;
// Longer PEM text is refused before OpenSSL parses it; the limit also keeps the size cast to int
// in ReadBio in range.
constexpr std::size_t kMaxPemBytes = 16 * 1024;

struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeKeyContext {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Bio = std::unique_ptr<BIO, FreeBio>;
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;

// The BIO reads the caller's characters where they lie, so the text must outlive it.
Bio ReadBio(std::string_view text) {
    return Bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer; the bytes are copied into the string before the
    // caller frees the BIO.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 && data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FingerprintText(const KeyFingerprint& fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : fingerprint) {
        // High nibble first: the byte 0x3A becomes "3a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::optional<KeyFingerprint> ParseFingerprint(std::string_view text) {
    KeyFingerprint fingerprint{};
    // Exactly two characters per byte, 64 in all; upper-case digits are accepted too, though
    // FingerprintText writes lower case.
    if (text.size() != 2 * fingerprint.size()) return std::nullopt;
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        fingerprint[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return fingerprint;
}

void SigningKey::Free::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

std::optional<SigningKey> SigningKey::Take(evp_pkey_st* raw, bool withPrivatePart) {
    // Ownership is taken first, so the key is freed on each rejection, a null key included.
    std::unique_ptr<evp_pkey_st, Free> key(raw);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return std::nullopt;
    std::uint8_t publicKey[kRawKeySize];
    std::size_t size = sizeof publicKey;
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey, &size) != 1 || size != kRawKeySize)
        return std::nullopt;
    const auto digest = Sha256Of(std::span<const std::uint8_t>(publicKey, size));
    if (!digest) return std::nullopt;
    SigningKey result;
    result.key_ = std::move(key);
    result.private_ = withPrivatePart;
    result.fingerprint_ = *digest;
    return result;
}

std::optional<SigningKey> SigningKey::FromPem(std::string_view pem) {
    if (pem.empty() || pem.size() > kMaxPemBytes) return std::nullopt;
    // Text with a private key marker is parsed as a private key, any other text as a public key;
    // the flag passed to Take follows that choice.
    if (pem.find("PRIVATE KEY-----") != std::string_view::npos) {
        const Bio bio = ReadBio(pem);
        return bio ? Take(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), true)
                   : std::nullopt;
    }
    const Bio bio = ReadBio(pem);
    return bio ? Take(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), false)
               : std::nullopt;
}

std::optional<SigningKey> SigningKey::ReadPemFile(const std::string& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) {
        error = "Schlüsseldatei nicht lesbar: " + file;
        return std::nullopt;
    }
    auto key = FromPem(text.str());
    if (!key) error = "kein Ed25519-Schlüssel im PEM-Format: " + file;
    return key;
}

std::optional<SigningKey> SigningKey::Generate() {
    const std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &key) != 1)
        return std::nullopt;
    return Take(key, true);
}

std::string SigningKey::PublicPem() const {
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_.get()) != 1) return {};
    return BioText(bio.get());
}

std::string SigningKey::PrivatePem() const {
    if (!private_) return {};
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return BioText(bio.get());
}

std::optional<Ed25519Signature> SigningKey::Sign(std::span<const std::uint8_t> message) const {
    if (!private_) return std::nullopt;
    const Context context(EVP_MD_CTX_new());
    Ed25519Signature signature{};
    // size goes in as the buffer's capacity and comes back as the signature's length, which must
    // be exactly 64.
    std::size_t size = signature.size();
    // Ed25519 signs the message itself: no digest is named.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) !=
            1 ||
        size != signature.size())
        return std::nullopt;
    return signature;
}

bool SigningKey::Verify(std::span<const std::uint8_t> message,
                        const Ed25519Signature& signature) const {
    const Context context(EVP_MD_CTX_new());
    // Any failure in creating or setting up the context counts as a signature that does not hold;
    // a public-only key verifies as well as a private one.
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
           EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

}  // namespace tavo
