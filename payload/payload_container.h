#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/stream.h"
#include "payload/signing_key.h"

namespace tavo {

// The setup executable is the program followed by its payloads and a trailer:
//
//   program bytes | "TAVODIR2" count(u32) { nameLen(u16) name offset(u64) size(u64)
//                   sha256(32) }* programSha256(32) | payload bytes ... | [signature] | trailer
//   signature (104 bytes, trailer version 3 only): "TAVOSIG1" fingerprint(32) ed25519(64)
//   trailer (32 bytes, at the very end): "TAVOPAYL" start(u64) length(u64) dirCrc(u32)
//                                        version(u32): 2 unsigned, 3 signed
//
// All integers little-endian. `start` is the file offset of the directory, `length` the
// size from there up to the signature or the trailer; entry offsets count from `start`. The
// directory's checksum is the data blocks' CRC; the SHA-256 digests of the program part and of
// every payload let the whole file be verified. The directory is the file's digest record: the
// signature is made over "TAVOSIG1" start(u64) length(u64) directory, so it covers every byte
// of the program and the payloads through their digests (setup_signature.h). Each payload is
// one data block or one archive; a reader reaches it as a file region without reading any
// other payload.
using Sha256Digest = std::array<std::uint8_t, 32>;

// The signature block of a signed setup: the signer's fingerprint and the signature.
struct StoredSignature {
    KeyFingerprint fingerprint{};
    Ed25519Signature signature{};
};

struct PayloadEntry {
    std::string name;
    std::uint64_t offset = 0;  // from the directory's start
    std::uint64_t size = 0;
    Sha256Digest digest{};
};

class PayloadContainer {
  public:
    // The payloads of an executable; empty when it carries none or its trailer is damaged.
    static std::optional<PayloadContainer> Open(const std::string& executable);

    // The bytes before the payloads: the program itself.
    std::uint64_t ProgramSize() const { return start_; }
    const std::vector<PayloadEntry>& Entries() const { return entries_; }
    const PayloadEntry* Find(const std::string& name) const;
    // A stream over one payload; null when there is no such payload.
    std::unique_ptr<TFileStream> OpenPayload(const std::string& name) const;
    // The recorded digest of the program part.
    const Sha256Digest& ProgramDigest() const { return programDigest_; }
    // What a signature covers: the directory with its place in the file.
    std::vector<std::uint8_t> SignedMessage() const;
    // The signature block; nothing for an unsigned setup.
    const std::optional<StoredSignature>& Signature() const { return signature_; }

  private:
    friend bool PayloadIntact(const PayloadContainer& container, const std::string& name);
    friend bool StoreSignature(const std::string& executable, const StoredSignature& signature,
                               std::string& error);

    std::string path_;
    std::uint64_t start_ = 0;
    std::uint64_t length_ = 0;
    std::string directory_;
    std::vector<PayloadEntry> entries_;
    Sha256Digest programDigest_{};
    std::optional<StoredSignature> signature_;
};

// The SHA-256 digest of a stream from its position to its end, read in bounded pieces;
// nothing when it cannot be read.
std::optional<Sha256Digest> Sha256Of(TStream& stream);
std::optional<Sha256Digest> Sha256Of(std::span<const std::uint8_t> bytes);

// The parts of a setup file whose bytes do not match their recorded digests: "Programm" for
// the program part, the payload names for payloads, "Verzeichnis" when the payload
// directory or trailer is unreadable or damaged. Empty when the whole file is intact.
std::vector<std::string> DamagedParts(const std::string& executable);

// True when the named payload's bytes match their recorded digest.
bool PayloadIntact(const PayloadContainer& container, const std::string& name);

// One payload to append: its name and the file that holds its bytes.
struct PayloadInput {
    std::string name;
    std::string file;
};

// Writes program + payloads + trailer to output (whole or not at all); false with a reason.
bool BuildPayloadExecutable(const std::string& program, const std::vector<PayloadInput>& inputs,
                            const std::string& output, std::string& error);

// Rewrites a setup file with the signature block before its trailer, in place of the one it
// had, through a new file beside it that is renamed over it; false with a reason.
bool StoreSignature(const std::string& executable, const StoredSignature& signature,
                    std::string& error);

// The size of the program part of a file: the payloads' start, or the file size.
std::uint64_t ProgramPartSize(const std::string& executable);

}  // namespace tavo
