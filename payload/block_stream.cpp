/*
 * Packs a stream into one compressed block and unpacks one block back, turning any lack of memory
 * into a logged notice and false instead of an exception. PackStream first writes a header with
 * block length 0, then the Windows-1252 name and its terminator, then encodes the source behind
 * them. It then seeks back to rewrite the header with the measured block length, and leaves the
 * destination at the block's end. UnpackStream reads the header at the start or at the current
 * position, decodes up to the claimed unpacked length, and compares length and checksum only when
 * a checksum was recorded.
 */
#include "payload/block_stream.h"

#include <algorithm>
#include <limits>
#include <new>

#include "foundation/cp1252.h"
#include "foundation/dialogs.h"
#include "foundation/log.h"
#include "foundation/stream_checksum.h"
#include "payload/block_head.h"
#include "payload/lzh_codec.h"

namespace tavo {
namespace {

// Block length and unpacked length are signed 32-bit header fields, so both the source size and
// the finished block must stay within this bound.
constexpr std::int64_t kMaxBlockBytes = std::numeric_limits<std::int32_t>::max();

// A lack of memory, the codec's own or any other, ends the operation here; it goes no
// further up.
bool ReportNoMemory(const std::string& text) {
    WriteLog(text);
    ShowNoticeKind(text, kKindInformation);
    return false;
}

constexpr const char* kNoMemory = "Nicht genug Speicher für den Datenblock.";

// Used twice for each block: first with block length 0, then again once the length is known.
bool WriteHeadAt(TStream& destination, std::int64_t at, const tmyHeadintern& head) {
    const auto raw = EncodeHead(head);
    return destination.Seek(at) && destination.WriteAll(raw.data(), raw.size());
}

bool PackInto(TStream& source, TStream& destination, bool append, const std::string& name,
              double timeStamp) {
    const auto storedName = ToCp1252(name);
    // The name needs a Windows-1252 form whose byte count fits the 16-bit name length field; the
    // name follows the "|" in the notice text.
    if (!storedName || storedName->size() > std::numeric_limits<std::uint16_t>::max()) {
        ShowNoticeKind("Der Name %a kann nicht im Datenblock gespeichert werden.|" + name,
                       kKindInformation);
        return false;
    }
    const std::int64_t size = source.Size();
    if (size > kMaxBlockBytes) {
        ShowNoticeKind("Die Daten sind zu groß für einen Datenblock.", kKindInformation);
        return false;
    }
    // Without append the block starts at position 0 of an emptied destination; with append it
    // starts wherever the destination stands.
    if (!append && !destination.Clear()) return false;

    const std::int64_t start = destination.Position();
    tmyHeadintern head;
    head.unpackedLength = static_cast<std::int32_t>(size);
    head.timeStamp = timeStamp;
    head.nameLength = static_cast<std::uint16_t>(storedName->size());
    head.checksum = StreamChecksum(source, true, true);
    const std::uint8_t terminator = 0;
    if (!WriteHeadAt(destination, start, head) ||
        !destination.WriteAll(storedName->data(), storedName->size()) ||
        !destination.WriteAll(&terminator, 1)) {
        WriteLog("PackStream: Datenblock nicht geschrieben");
        return false;
    }
    // Encoding must start from the first byte, whatever position the checksum pass left behind.
    source.Seek(0);
    try {
        if (LzhEncode(source, destination) != LzhStatus::Ok) {
            WriteLog("PackStream: Datenblock nicht geschrieben");
            return false;
        }
    } catch (const ElzhException& e) {
        return ReportNoMemory(e.what());
    }
    // The length counts header, name, terminator and bit stream: for example 32 + an 8-byte name +
    // 1 + 1000 bytes of bits = 1041.
    const std::int64_t length = destination.Position() - start;
    if (length > kMaxBlockBytes) {
        ShowNoticeKind("Die Daten sind zu groß für einen Datenblock.", kKindInformation);
        return false;
    }
    head.blockLength = static_cast<std::int32_t>(length);
    if (!WriteHeadAt(destination, start, head)) return false;
    // Leaves the destination at the block's end, so a following append writes the next block
    // directly behind this one.
    return destination.Seek(start + length);
}

// How many times its packed size a block is taken to unpack to when memory is reserved.
constexpr std::int64_t kLikelyRatio = 16;

bool UnpackFrom(TStream& source, TStream& destination, bool fromCurrentPosition) {
    // The destination is emptied first, so it is empty after every early refusal.
    destination.Clear();
    if (source.Size() < 5) return false;
    const std::int64_t start = fromCurrentPosition ? source.Position() : 0;
    source.Seek(start);
    tmyHeadintern head;
    if (!ReadHead(source, head)) {
        ShowNoticeKind("error unpack.head", kKindInformation);
        return false;
    }
    // The claimed length is the header's word only: take at most what the rest of the input
    // can plausibly unpack to in advance, and grow on demand beyond that.
    const std::int64_t input = source.Size() - start;
    // For example, a 1,000-byte input that claims 1,000,000 unpacked bytes reserves only 16,000; a
    // claim of 5,000 reserves 5,000.
    destination.ExpectSize(std::min<std::int64_t>(head.unpackedLength, input * kLikelyRatio));
    LzhStatus status;
    try {
        status = LzhDecode(source, destination, head.unpackedLength, LzhInputEnd::Stop);
    } catch (const ElzhException& e) {
        return ReportNoMemory(e.what());
    }
    // The decoder may have taken up to two bytes of what follows the block.
    if (fromCurrentPosition) source.Seek(start + head.blockLength);
    // The source has already been moved past the block before the status is checked, so a caller
    // walking consecutive blocks stands at the next one even after a failure.
    if (status != LzhStatus::Ok) return false;
    // A zero checksum means none was recorded, so the unpacked length is not compared either.
    if (head.checksum == 0) return true;
    return destination.Size() == head.unpackedLength &&
           StreamChecksum(destination, true, true) == head.checksum;
}

}  // namespace

// The codec's own memory errors are caught inside as ElzhException; std::bad_alloc from anything
// else is caught here.
bool PackStream(TStream& source, TStream& destination, bool append, const std::string& name,
                double timeStamp) {
    try {
        return PackInto(source, destination, append, name, timeStamp);
    } catch (const std::bad_alloc&) {
        return ReportNoMemory(kNoMemory);
    }
}

bool UnpackStream(TStream& source, TStream& destination, bool fromCurrentPosition) {
    try {
        return UnpackFrom(source, destination, fromCurrentPosition);
    } catch (const std::bad_alloc&) {
        return ReportNoMemory(kNoMemory);
    }
}

}  // namespace tavo
