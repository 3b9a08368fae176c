/*
 * Finds a version record laid out as VS_FIXEDFILEINFO by scanning raw bytes for the little-endian
 * signature followed by the structure version, and decodes its 13 words whatever the host's byte
 * order. A file is streamed in 1 MiB chunks up to a limit, and the last 51 bytes of each chunk are
 * carried into the next so that a record crossing a boundary is still found. Bytes already in
 * memory use the same scan, and the file version is split from the record's two file version
 * words.
 */
#include "platform/version_record.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace tavo::platform {
namespace {

// Assembles bytes lowest first, so neither host byte order nor alignment matters.
std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// p must have 52 readable bytes; the decoded words are copied into the struct, whose 13 fields
// have no padding, as the static_assert of 52 shows.
FixedFileInfo DecodeRecord(const unsigned char* p) {
    std::uint32_t words[13];
    for (int i = 0; i < 13; ++i) words[i] = ReadLe32(p + 4 * i);
    FixedFileInfo info;
    std::memcpy(&info, words, sizeof info);
    return info;
}

// Offset of a record in buffer[0, end), or -1; a hit counts only with the structure version.
long FindRecord(const unsigned char* buffer, size_t end) {
    // i + 52 <= end keeps every candidate whole inside the buffer; a buffer shorter than 52 bytes
    // never matches.
    for (size_t i = 0; i + sizeof(FixedFileInfo) <= end; ++i) {
        // 0xBD is the first stored byte of the little-endian signature, a cheap test before the
        // full word is read.
        if (buffer[i] != 0xBD || ReadLe32(&buffer[i]) != kVersionSignature) continue;
        // A signature without the structure version is skipped, and the scan goes on at the next
        // byte.
        if (ReadLe32(&buffer[i + 4]) == kVersionStructVersion) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

std::optional<FixedFileInfo> ReadVersionRecord(const std::string& path, std::uint64_t limit) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    // Never take more buffer than the file has bytes (a small file needs no megabyte).
    const std::streamoff fileSize = in.tellg();
    in.seekg(0);
    if (fileSize <= 0) return std::nullopt;
    limit = std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(fileSize));
    constexpr size_t kChunk = 1 << 20;
    constexpr size_t kKeep = sizeof(FixedFileInfo) - 1;  // a record may straddle two chunks
    std::vector<unsigned char> buffer;
    std::uint64_t consumed = 0;  // bytes of the file read so far
    size_t carried = 0;
    while (consumed < limit) {
        // Example: a limit of 3,000,000 reads 1,048,576, then 1,048,576, then 902,848 bytes.
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(kChunk, limit - consumed));
        buffer.resize(carried + want);
        in.read(reinterpret_cast<char*>(buffer.data() + carried),
                static_cast<std::streamsize>(want));
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        consumed += got;
        const size_t end = carried + got;
        if (const long at = FindRecord(buffer.data(), end); at >= 0)
            return DecodeRecord(&buffer[at]);
        // At most 51 bytes move to the front; they cannot hold a whole record by themselves, so no
        // record is found twice. memmove is used because the ranges may overlap.
        carried = std::min(kKeep, end);
        std::memmove(buffer.data(), buffer.data() + end - carried, carried);
    }
    return std::nullopt;
}

std::optional<FixedFileInfo> FindVersionRecord(const std::uint8_t* bytes, std::size_t size) {
    const long at = FindRecord(bytes, size);
    if (at < 0) return std::nullopt;
    return DecodeRecord(bytes + at);
}

// Example: MS 0x00020005 and LS 0x00030010 give 2.5.3.16.
FileVersion FileVersionOf(const FixedFileInfo& info) {
    return FileVersion{static_cast<std::uint16_t>(info.fileVersionMS >> 16),
                       static_cast<std::uint16_t>(info.fileVersionMS & 0xFFFF),
                       static_cast<std::uint16_t>(info.fileVersionLS >> 16),
                       static_cast<std::uint16_t>(info.fileVersionLS & 0xFFFF)};
}

std::optional<FileVersion> ReadFileVersion(const std::string& path, std::uint64_t limit) {
    const auto record = ReadVersionRecord(path, limit);
    if (!record) return std::nullopt;
    return FileVersionOf(*record);
}

}  // namespace tavo::platform
