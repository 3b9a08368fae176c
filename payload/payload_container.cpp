#include "payload/payload_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <openssl/evp.h>

#include "foundation/stream_checksum.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

constexpr char kTrailerMagic[8] = {'T', 'A', 'V', 'O', 'P', 'A', 'Y', 'L'};
constexpr char kDirMagic[8] = {'T', 'A', 'V', 'O', 'D', 'I', 'R', '2'};
constexpr char kSignatureMagic[8] = {'T', 'A', 'V', 'O', 'S', 'I', 'G', '1'};
constexpr std::size_t kTrailerSize = 32;
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kSignatureBlockSize =
    sizeof kSignatureMagic + sizeof(KeyFingerprint) + sizeof(Ed25519Signature);
constexpr std::uint32_t kTrailerVersion = 2;
constexpr std::uint32_t kSignedTrailerVersion = 3;
constexpr std::size_t kCopyBlock = 1 << 20;
constexpr char kProgramPart[] = "Programm";
constexpr char kDirectoryPart[] = "Verzeichnis";

// A running SHA-256 digest (OpenSSL's libcrypto).
class Sha256 {
  public:
    Sha256() : context_(EVP_MD_CTX_new()) {
        ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    }
    void Update(const void* data, std::size_t size) {
        ok_ = ok_ && EVP_DigestUpdate(context_.get(), data, size) == 1;
    }
    std::optional<Sha256Digest> Final() {
        Sha256Digest digest{};
        unsigned int length = 0;
        if (!ok_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 ||
            length != digest.size())
            return std::nullopt;
        return digest;
    }

  private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
    bool ok_ = false;
};

void PutLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLe(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

std::string Directory(const std::vector<PayloadEntry>& entries, const Sha256Digest& program) {
    std::string dir(kDirMagic, sizeof kDirMagic);
    PutLe(dir, entries.size(), 4);
    for (const PayloadEntry& e : entries) {
        PutLe(dir, e.name.size(), 2);
        dir += e.name;
        PutLe(dir, e.offset, 8);
        PutLe(dir, e.size, 8);
        dir.append(reinterpret_cast<const char*>(e.digest.data()), e.digest.size());
    }
    dir.append(reinterpret_cast<const char*>(program.data()), program.size());
    return dir;
}

// Parses a directory; false when it is malformed or an entry reaches past `length`.
bool ParseDirectory(const std::string& dir, std::uint64_t length,
                    std::vector<PayloadEntry>& entries, Sha256Digest& program) {
    const auto* p = reinterpret_cast<const unsigned char*>(dir.data());
    if (dir.size() < 12 || std::memcmp(p, kDirMagic, 8) != 0) return false;
    const std::uint64_t count = GetLe(p + 8, 4);
    std::size_t at = 12;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + 2 > dir.size()) return false;
        const std::size_t nameLen = GetLe(p + at, 2);
        at += 2;
        if (at + nameLen + 16 + kDigestSize > dir.size()) return false;
        PayloadEntry e;
        e.name = dir.substr(at, nameLen);
        at += nameLen;
        e.offset = GetLe(p + at, 8);
        e.size = GetLe(p + at + 8, 8);
        at += 16;
        std::memcpy(e.digest.data(), p + at, kDigestSize);
        at += kDigestSize;
        if (e.offset > length || e.size > length - e.offset) return false;
        entries.push_back(e);
    }
    if (at + kDigestSize != dir.size()) return false;
    std::memcpy(program.data(), p + at, kDigestSize);
    return true;
}

// Copies a file into out (or only reads it, without out) and takes its size and digest.
bool CopyInto(std::ofstream* out, const std::string& file, std::uint64_t& size,
              Sha256Digest& digest) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<char> block(kCopyBlock);
    Sha256 sha;
    size = 0;
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        if (out) out->write(block.data(), got);
        sha.Update(block.data(), static_cast<std::size_t>(got));
        size += static_cast<std::uint64_t>(got);
    }
    const auto final = sha.Final();
    if (!final) return false;
    digest = *final;
    return in.eof() && (!out || static_cast<bool>(*out));
}

bool PartIntact(const std::string& path, std::uint64_t offset, std::uint64_t size,
                const Sha256Digest& expected) {
    const auto region = TFileStream::OpenRegion(path, static_cast<std::int64_t>(offset),
                                                static_cast<std::int64_t>(size));
    if (!region || static_cast<std::uint64_t>(region->Size()) != size) return false;
    const auto digest = Sha256Of(*region);
    return digest && *digest == expected;
}

bool WriteAllTo(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::uint64_t FileSizeOr0(const std::string& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::optional<PayloadContainer> PayloadContainer::Open(const std::string& executable) {
    std::ifstream in(executable, std::ios::binary);
    const std::uint64_t fileSize = FileSizeOr0(executable);
    if (!in || fileSize < kTrailerSize) return std::nullopt;
    unsigned char trailer[kTrailerSize];
    in.seekg(static_cast<std::streamoff>(fileSize - kTrailerSize));
    if (!in.read(reinterpret_cast<char*>(trailer), kTrailerSize)) return std::nullopt;
    const std::uint64_t version = GetLe(trailer + 28, 4);
    if (std::memcmp(trailer, kTrailerMagic, 8) != 0 ||
        (version != kTrailerVersion && version != kSignedTrailerVersion))
        return std::nullopt;
    const std::uint64_t tail =
        kTrailerSize + (version == kSignedTrailerVersion ? kSignatureBlockSize : 0);
    const std::uint64_t start = GetLe(trailer + 8, 8);
    const std::uint64_t length = GetLe(trailer + 16, 8);
    if (fileSize < tail || start > fileSize - tail || length != fileSize - tail - start)
        return std::nullopt;
    // The directory is read in pieces: its fixed head, then the entries it announces.
    std::string dir(12, '\0');
    in.seekg(static_cast<std::streamoff>(start));
    if (length < 12 || !in.read(dir.data(), 12)) return std::nullopt;
    const auto* head = reinterpret_cast<const unsigned char*>(dir.data());
    const std::uint64_t count = GetLe(head + 8, 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        unsigned char len[2];
        if (!in.read(reinterpret_cast<char*>(len), 2)) return std::nullopt;
        const std::size_t nameLen = GetLe(len, 2);
        std::string rest(nameLen + 16 + kDigestSize, '\0');
        if (!in.read(rest.data(), static_cast<std::streamsize>(rest.size()))) return std::nullopt;
        dir.append(reinterpret_cast<const char*>(len), 2);
        dir += rest;
    }
    std::string program(kDigestSize, '\0');
    if (!in.read(program.data(), kDigestSize)) return std::nullopt;
    dir += program;
    PayloadContainer container;
    if (dir.size() > length ||
        !ParseDirectory(dir, length, container.entries_, container.programDigest_))
        return std::nullopt;
    if (ChecksumUpdate(0, dir.data(), dir.size()) != GetLe(trailer + 24, 4)) return std::nullopt;
    if (version == kSignedTrailerVersion) {
        unsigned char block[kSignatureBlockSize];
        in.seekg(static_cast<std::streamoff>(start + length));
        if (!in.read(reinterpret_cast<char*>(block), sizeof block) ||
            std::memcmp(block, kSignatureMagic, sizeof kSignatureMagic) != 0)
            return std::nullopt;
        StoredSignature signature;
        std::memcpy(signature.fingerprint.data(), block + sizeof kSignatureMagic,
                    signature.fingerprint.size());
        std::memcpy(signature.signature.data(),
                    block + sizeof kSignatureMagic + signature.fingerprint.size(),
                    signature.signature.size());
        container.signature_ = signature;
    }
    container.path_ = executable;
    container.start_ = start;
    container.length_ = length;
    container.directory_ = std::move(dir);
    return container;
}

std::vector<std::uint8_t> PayloadContainer::SignedMessage() const {
    std::string message(kSignatureMagic, sizeof kSignatureMagic);
    PutLe(message, start_, 8);
    PutLe(message, length_, 8);
    message += directory_;
    return {message.begin(), message.end()};
}

const PayloadEntry* PayloadContainer::Find(const std::string& name) const {
    for (const PayloadEntry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

std::unique_ptr<TFileStream> PayloadContainer::OpenPayload(const std::string& name) const {
    const PayloadEntry* e = Find(name);
    if (!e) return nullptr;
    return TFileStream::OpenRegion(path_, static_cast<std::int64_t>(start_ + e->offset),
                                   static_cast<std::int64_t>(e->size));
}

bool BuildPayloadExecutable(const std::string& program, const std::vector<PayloadInput>& inputs,
                            const std::string& output, std::string& error) {
    // The directory's size is known before the payloads are copied: names and fixed fields.
    std::vector<PayloadEntry> entries;
    std::uint64_t dirSize = 12;
    for (const PayloadInput& input : inputs) {
        if (input.name.empty() || input.name.size() > 0xFFFF) {
            error = "ungültiger Name: " + input.name;
            return false;
        }
        dirSize += 2 + input.name.size() + 16 + kDigestSize;
    }
    dirSize += kDigestSize;
    std::uint64_t offset = dirSize;
    for (const PayloadInput& input : inputs) {
        if (!std::filesystem::is_regular_file(input.file)) {
            error = "Datei fehlt: " + input.file;
            return false;
        }
        PayloadEntry entry{input.name, offset, 0, {}};
        if (!CopyInto(nullptr, input.file, entry.size, entry.digest)) {
            error = "Nutzlast nicht lesbar: " + input.file;
            return false;
        }
        entries.push_back(entry);
        offset += entry.size;
    }
    const std::string temp = output + ".tmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    std::uint64_t programSize = 0;
    Sha256Digest programDigest{};
    if (!out || !CopyInto(&out, program, programSize, programDigest)) {
        error = "Programm nicht lesbar: " + program;
        std::remove(temp.c_str());
        return false;
    }
    const std::string dir = Directory(entries, programDigest);
    out.write(dir.data(), static_cast<std::streamsize>(dir.size()));
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::uint64_t copied = 0;
        Sha256Digest digest{};
        if (!CopyInto(&out, inputs[i].file, copied, digest) || copied != entries[i].size ||
            digest != entries[i].digest) {
            error = "Nutzlast nicht lesbar: " + inputs[i].file;
            std::remove(temp.c_str());
            return false;
        }
    }
    std::string trailer(kTrailerMagic, sizeof kTrailerMagic);
    PutLe(trailer, programSize, 8);
    PutLe(trailer, offset, 8);
    PutLe(trailer, ChecksumUpdate(0, dir.data(), dir.size()), 4);
    PutLe(trailer, kTrailerVersion, 4);
    out.write(trailer.data(), static_cast<std::streamsize>(trailer.size()));
    out.close();
    if (!out) {
        error = "nicht geschrieben: " + output;
        std::remove(temp.c_str());
        return false;
    }
    struct stat st {};
    ::chmod(temp.c_str(), ::stat(program.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755);
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        error = "nicht umbenannt: " + output;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::optional<Sha256Digest> Sha256Of(TStream& stream) {
    std::vector<std::uint8_t> block(kCopyBlock);
    Sha256 sha;
    for (;;) {
        const std::size_t got = stream.Read(block.data(), block.size());
        if (got == 0) break;
        sha.Update(block.data(), got);
    }
    return sha.Final();
}

std::optional<Sha256Digest> Sha256Of(std::span<const std::uint8_t> bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.Final();
}

bool PayloadIntact(const PayloadContainer& container, const std::string& name) {
    const PayloadEntry* e = container.Find(name);
    return e && PartIntact(container.path_, container.start_ + e->offset, e->size, e->digest);
}

std::vector<std::string> DamagedParts(const std::string& executable) {
    const auto container = PayloadContainer::Open(executable);
    if (!container) return {kDirectoryPart};
    std::vector<std::string> damaged;
    if (!PartIntact(executable, 0, container->ProgramSize(), container->ProgramDigest()))
        damaged.emplace_back(kProgramPart);
    for (const PayloadEntry& e : container->Entries())
        if (!PayloadIntact(*container, e.name)) damaged.push_back(e.name);
    return damaged;
}

bool StoreSignature(const std::string& executable, const StoredSignature& signature,
                    std::string& error) {
    const auto container = PayloadContainer::Open(executable);
    if (!container) {
        error = "keine Setup-Datei (Verzeichnis oder Trailer fehlt): " + executable;
        return false;
    }
    struct stat st {};
    if (::stat(executable.c_str(), &st) != 0) {
        error = "nicht lesbar: " + executable;
        return false;
    }
    // The unsigned part stays as it is; only what follows it is written anew.
    const std::uint64_t keep = container->start_ + container->length_;
    std::string tail(kSignatureMagic, sizeof kSignatureMagic);
    tail.append(reinterpret_cast<const char*>(signature.fingerprint.data()),
                signature.fingerprint.size());
    tail.append(reinterpret_cast<const char*>(signature.signature.data()),
                signature.signature.size());
    tail.append(kTrailerMagic, sizeof kTrailerMagic);
    PutLe(tail, container->start_, 8);
    PutLe(tail, container->length_, 8);
    PutLe(tail, ChecksumUpdate(0, container->directory_.data(), container->directory_.size()), 4);
    PutLe(tail, kSignedTrailerVersion, 4);

    const std::string temp = executable + ".tmp";
    const platform::UniqueFd out(::open(
        temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777));
    if (!out.valid()) {
        error = "nicht geschrieben: " + temp;
        return false;
    }
    std::ifstream in(executable, std::ios::binary);
    bool written = static_cast<bool>(in);
    std::vector<char> block(kCopyBlock);
    for (std::uint64_t left = keep; written && left > 0;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        written = in.read(block.data(), static_cast<std::streamsize>(want)) &&
                  WriteAllTo(out.get(), block.data(), want);
        left -= want;
    }
    written = written && WriteAllTo(out.get(), tail.data(), tail.size()) &&
              ::fchmod(out.get(), st.st_mode & 07777) == 0 && ::fsync(out.get()) == 0;
    if (!written || std::rename(temp.c_str(), executable.c_str()) != 0) {
        error = "nicht geschrieben: " + executable;
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::uint64_t ProgramPartSize(const std::string& executable) {
    if (const auto container = PayloadContainer::Open(executable)) return container->ProgramSize();
    return FileSizeOr0(executable);
}

}  // namespace tavo
