#include "payload/binary_datas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <limits>

#include "foundation/dialogs.h"
#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/stream_checksum.h"
#include "payload/archive_names.h"
#include "payload/block_head.h"
#include "payload/lzh_codec.h"
#include "payload/whole_file.h"
#include "platform/program_mode.h"

namespace tavo {
namespace {

constexpr const char* kOverwriteButtons =
    "Überschreiben|Alle Überschreiben|Überspringen|Alle Überspringen|Abbrechen";
constexpr int kOverwrite = 0, kOverwriteAll = 1, kSkip = 2, kSkipAll = 3;
constexpr std::size_t kProgramMarkBytes = 4;

enum class Step { Next, Stop };

// Where an entry is decoded to: its temporary file, passed straight through with a running
// length and checksum, so no entry is ever held whole in memory.
class EntrySink final : public TStream {
  public:
    explicit EntrySink(TFileStream& file) : file_(file) {}

    std::int64_t Size() const override { return written_; }
    std::int64_t Position() const override { return written_; }
    bool Seek(std::int64_t position) override { return position == written_; }
    std::size_t Read(void*, std::size_t) override { return 0; }
    bool SetSize(std::int64_t size) override { return size == written_; }
    std::size_t Write(const void* data, std::size_t count) override {
        const std::size_t done = file_.Write(data, count);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t k = 0; k < done && head_.size() < kProgramMarkBytes; ++k)
            head_.push_back(bytes[k]);
        checksum_ = ChecksumUpdate(checksum_, data, done);
        written_ += static_cast<std::int64_t>(done);
        return done;
    }

    std::uint32_t Checksum() const { return checksum_; }
    // The first bytes, enough to tell a program image.
    const std::vector<std::uint8_t>& Head() const { return head_; }

  private:
    TFileStream& file_;
    std::int64_t written_ = 0;
    std::uint32_t checksum_ = 0;
    std::vector<std::uint8_t> head_;
};

}  // namespace

// One run of ExtractAll: the remembered answers and the reports. Each entry is decoded from
// where it lies in the archive straight into a temporary file beside its target, which
// takes the target's place only when its length and checksum match.
class TBinaryDatas::Extraction {
  public:
    Extraction(TBinaryDatas& owner, std::string dir) : owner_(owner), dir_(std::move(dir)) {}

    bool Run() {
        TStream& archive = *owner_.data_;
        const std::int64_t size = archive.Size();
        if (owner_.laufbalken_) owner_.laufbalken_->SetPosition(0);
        archive.Seek(0);
        while (archive.Position() < size) {
            if (Entry(archive, size) == Step::Stop) break;
            if (owner_.laufbalken_)
                owner_.laufbalken_->SetPosition(static_cast<double>(archive.Position()) /
                                                static_cast<double>(size));
        }
        archive.Seek(0);
        return result_;
    }

  private:
    // An entry's place in the archive: its bit stream and its end.
    struct Span {
        std::int64_t body = 0;
        std::int64_t end = 0;
    };

    Step HeadFailure() {
        return Fail("Fehler beim Entpacken (Kopf)", "TPacks.Fehler beim Entpacken (Kopf)", bi_none);
    }

    Step Entry(TStream& archive, std::int64_t size) {
        const std::int64_t start = archive.Position();
        tmyHeadintern head;
        // A block without a length of its own (the legacy form) cannot say where the next
        // entry starts; a length that does not hold its own header and bit stream, or that
        // reaches past the archive, is no entry either.
        if (!ReadHead(archive, head) || head.version != 1) return HeadFailure();
        const Span span{archive.Position(), start + head.blockLength};
        if (span.end <= span.body || span.end > size || head.unpackedLength < 0)
            return HeadFailure();
        const auto relative = NativeEntryPath(head.name);
        if (!relative || !StaysInside(dir_, *relative))
            return Fail("Ungültiger Dateiname im Archiv: %a|" + head.name,
                        "TPacks.Fehler: Ungültiger Dateiname im Archiv: " + head.name, bi_save);
        const std::string path = dir_ + *relative;
        if (owner_.passOver_ && owner_.passOver_(path)) {
            archive.Seek(span.end);
            return Step::Next;
        }
        Step step = Step::Next;
        try {
            step = Place(archive, head, span, path);
        } catch (...) {
            result_ = false;
            Report("Schreibfehler: %a|" + path);
        }
        archive.Seek(span.end);
        return step;
    }

    // The folder levels between dir_ and path that do not exist yet.
    std::vector<std::string> MissingFolders(const std::string& path) const {
        std::vector<std::string> missing;
        for (std::string folder = FolderOfPath(path); folder.size() > dir_.size();) {
            struct stat st {};
            if (::lstat(folder.c_str(), &st) == 0) break;
            missing.push_back(folder);
            folder = FolderOfPath(folder.substr(0, folder.size() - 1));
        }
        return missing;
    }

    Step Place(TStream& archive, const tmyHeadintern& head, Span span, const std::string& path) {
        const std::string folder = FolderOfPath(path);
        const std::vector<std::string> made = MissingFolders(path);
        if (!ForceFolder(folder))
            return Fail("Kann Verzeichnis nicht anlegen: %a|" + folder,
                        "TPacks.Fehler: Kann Verzeichnis nicht anlegen: " + folder, bi_save);
        // Folders made for a file that only its owner may read are the owner's alone too.
        if ((head.reserved & kEntryModeFlag) != 0 && (head.reserved & 077) == 0)
            for (const std::string& level : made) ::chmod(level.c_str(), 0700);
        if (!FileExistsW(path)) return Write(archive, head, span, path, false);
        switch (Answer(path, head.unpackedLength)) {
            case kOverwriteAll:
                overwriteAll_ = true;
                [[fallthrough]];
            case kOverwrite:
                return Write(archive, head, span, path, true);
            case kSkipAll:
                skipAll_ = true;
                [[fallthrough]];
            case kSkip:
                Report("Datei übersprungen: %a|" + path);
                return Step::Next;
            default:
                result_ = false;
                Report("Die Datei %a existiert bereits. Benutzer hat abgebrochen.|" + path);
                return Step::Stop;
        }
    }

    int Answer(const std::string& path, std::int64_t newSize) {
        if (overwriteAll_) return kOverwrite;
        if (skipAll_) return kSkip;
        return AskUser("Die Datei %a\r\n(%b Byte) existiert bereits.\r\n(neue Datei: %c Byte)|" +
                           path + "|" + GroupedInt(FileSizeOf(path), true) + "|" +
                           GroupedInt(newSize, true),
                       kKindWarning, kOverwriteButtons, bi_save);
    }

    enum class Decoded { Ok, Damaged, HeadLies, WriteFailed };

    // Decodes the entry into the new file; the old file at the target is not touched.
    Decoded Decode(TStream& archive, const tmyHeadintern& head, Span span, TFileStream& file,
                   std::vector<std::uint8_t>& programMark) {
        EntrySink sink(file);
        archive.Seek(span.body);
        LzhStatus status;
        try {
            status = LzhDecode(archive, sink, head.unpackedLength, LzhInputEnd::Stop);
        } catch (const ElzhException& e) {
            WriteLog(e.what());
            return Decoded::Damaged;
        }
        if (status == LzhStatus::WriteFailed) return Decoded::WriteFailed;
        // The decoder stands just behind the last byte whose bits it needed (up to two
        // bytes further, never past the archive): a bit stream that ends well before the
        // block does means a block length that swallows what follows.
        const std::int64_t stop = archive.Position();
        // An empty entry codes one unused literal in two bytes.
        const bool fits = head.unpackedLength > 0 ? stop >= span.end && stop <= span.end + 2
                                                  : span.end - span.body <= 2;
        if (status == LzhStatus::Ok && !fits) return Decoded::HeadLies;
        if (status != LzhStatus::Ok || sink.Size() != head.unpackedLength ||
            (head.checksum != 0 && sink.Checksum() != head.checksum))
            return Decoded::Damaged;
        programMark = sink.Head();
        return Decoded::Ok;
    }

    // A write failure ends only this entry; a damaged entry ends the extraction. Neither
    // leaves a file behind, and the old file stays.
    Step Write(TStream& archive, const tmyHeadintern& head, Span span, const std::string& path,
               bool replacing) {
        std::string temporary;
        std::unique_ptr<TFileStream> file;
        for (int attempt = 0; attempt < 10 && !file; ++attempt) {
            temporary = TemporaryNameBeside(path);
            file = TFileStream::Open(temporary, TFileStream::Mode::CreateNew);
        }
        if (!file) return WriteFailure(path);
        std::vector<std::uint8_t> programMark;
        const Decoded decoded = Decode(archive, head, span, *file, programMark);
        // Only a file that replaces another must be on disk before it does.
        const bool complete = decoded == Decoded::Ok && (!replacing || file->Sync());
        file.reset();
        if (!complete) ::unlink(temporary.c_str());
        if (decoded == Decoded::HeadLies) return HeadFailure();
        if (decoded == Decoded::Damaged)
            return Fail("Fehler beim Entpacken (Datei) " + path,
                        "TPacks.Fehler beim Entpacken (Datei) " + path, bi_save);
        if (!complete) return WriteFailure(path);
        const int mode = (head.reserved & kEntryModeFlag) != 0 ? head.reserved & 0777 : -1;
        if (!PutInPlace(temporary, path, platform::IsProgramImage(programMark), mode)) {
            if (replacing)
                return Fail("Kann Datei nicht löschen: %a|" + path,
                            "TPacks.Fehler: Kann Datei nicht löschen: " + path, bi_save);
            return WriteFailure(path);
        }
        if (owner_.onFileSaved_) owner_.onFileSaved_(owner_, path);
        ProcessMessages();
        return Step::Next;
    }

    Step WriteFailure(const std::string& path) {
        result_ = false;
        Report("Schreibfehler: %a|" + path);
        return Step::Next;
    }

    // Failures that end the extraction reach the owner's handler, or else the user.
    Step Fail(const std::string& report, const std::string& notice, tbild picture) {
        result_ = false;
        WriteLog("ExtractAll: " + report);
        if (owner_.onError_)
            owner_.onError_(owner_, report);
        else
            ShowNotice(notice, picture);
        return Step::Stop;
    }

    // Skips, cancels and write failures go only to a handler.
    void Report(const std::string& text) {
        WriteLog("ExtractAll: " + text);
        if (owner_.onError_) owner_.onError_(owner_, text);
    }

    TBinaryDatas& owner_;
    const std::string dir_;
    bool overwriteAll_ = false;
    bool skipAll_ = false;
    bool result_ = true;
};

TBinaryDatas::TBinaryDatas() : data_(std::make_unique<TMemoryStream>()) {}

void TBinaryDatas::SetData(std::vector<std::uint8_t> bytes) {
    data_ = std::make_unique<TMemoryStream>(std::move(bytes));
}

void TBinaryDatas::SetDataStream(std::unique_ptr<TStream> stream) {
    data_ = stream ? std::move(stream) : std::make_unique<TMemoryStream>();
}

bool TBinaryDatas::ReadData(TStream& description) {
    std::array<std::uint8_t, 4> raw{};
    if (!description.ReadExact(raw.data(), raw.size())) return false;
    const auto length = static_cast<std::int32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) |
                                                  (static_cast<std::uint32_t>(raw[3]) << 24));
    std::vector<std::uint8_t> bytes;
    if (length > 0) {
        if (length > description.Size() - description.Position()) return false;
        bytes.resize(static_cast<std::size_t>(length));
        if (!description.ReadExact(bytes.data(), bytes.size())) return false;
    }
    SetData(std::move(bytes));
    return true;
}

bool TBinaryDatas::WriteData(TStream& description) {
    const std::int64_t size = Size();
    if (size > std::numeric_limits<std::int32_t>::max()) return false;
    const auto length = static_cast<std::uint32_t>(size);
    const std::uint8_t raw[4] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    if (!description.WriteAll(raw, sizeof raw) || !data_->Seek(0)) return false;
    std::array<std::uint8_t, 64 * 1024> chunk{};
    std::int64_t left = size;
    while (left > 0) {
        const std::size_t got = data_->Read(chunk.data(), chunk.size());
        if (got == 0 || !description.WriteAll(chunk.data(), got)) return false;
        left -= static_cast<std::int64_t>(got);
    }
    data_->Seek(0);
    return true;
}

bool TBinaryDatas::ExtractAll(const std::string& dir) {
    if (Size() == 0) return true;
    try {
        return Extraction(*this, dir).Run();
    } catch (const std::exception& e) {
        WriteLog(std::string("ExtractAll: ") + e.what());
    } catch (...) {
        WriteLog("ExtractAll: unbekannter Fehler");
    }
    data_->Seek(0);
    return false;
}

}  // namespace tavo
