#include "payload/binary_datas.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <deque>
#include <exception>
#include <limits>
#include <set>

#include "foundation/dialogs.h"
#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/stream_checksum.h"
#include "payload/archive_names.h"
#include "payload/block_head.h"
#include "payload/entry_decoder.h"
#include "payload/whole_file.h"
#include "platform/program_mode.h"
#include "platform/root.h"

namespace tavo {
namespace {

constexpr const char* kOverwriteButtons =
    "Überschreiben|Alle Überschreiben|Überspringen|Alle Überspringen|Abbrechen";
constexpr int kOverwrite = 0, kOverwriteAll = 1, kSkip = 2, kSkipAll = 3;

enum class Step { Next, Stop };

// An entry on its way to disk: the job a worker decodes, and where it goes then.
struct Pending {
    std::shared_ptr<DecodeJob> job;
    std::string temporary;
    std::string path;
    int mode = -1;
    bool replacing = false;
};

}  // namespace

// One run of ExtractAll: the remembered answers and the reports. The archive is walked in
// order on the caller's thread, which asks the questions and makes the folders; each entry is
// then decoded by a worker from where it lies straight into a temporary file beside its target,
// and takes the target's place, again in archive order, only when its length and checksum
// match. A question or a failure first lets every entry before it finish, so what the user
// sees and the uninstall list records stay as a walk one entry at a time would have them.
class TBinaryDatas::Extraction {
  public:
    // Entries decoded ahead of the one being waited for, at most (each holds a small record
    // and its temporary file, no memory of its contents).
    static constexpr std::size_t kPendingLimit = 4096;
    // Entries under way whose files are still open (decoding or waiting to be synced).
    static constexpr std::size_t kOpenLimit = 64;

    Extraction(TBinaryDatas& owner, std::string dir) : owner_(owner), dir_(std::move(dir)) {}

    bool Run() {
        TStream& archive = *owner_.data_;
        const std::int64_t size = archive.Size();
        if (owner_.laufbalken_) owner_.laufbalken_->SetPosition(0);
        pool_ = DecodePool::Start(archive, DecodeWorkers());
        std::int64_t position = 0;
        bool stopped = false;
        while (!stopped && position < size) {
            archive.Seek(position);
            stopped = Entry(archive, size, position) == Step::Stop || CatchUp() == Step::Stop;
        }
        if (!stopped) stopped = Settle() == Step::Stop;
        Discard();
        pool_.reset();
        SyncFolders();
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

    // Reads the entry at position and starts it on its way; position moves to the next one.
    Step Entry(TStream& archive, std::int64_t size, std::int64_t& position) {
        const std::int64_t start = position;
        tmyHeadintern head;
        // A block without a length of its own (the legacy form) cannot say where the next
        // entry starts; a length that does not hold its own header and bit stream, or that
        // reaches past the archive, is no entry either.
        if (!ReadHead(archive, head) || head.version != 1)
            return SettledThen(&Extraction::HeadFailure);
        const Span span{archive.Position(), start + head.blockLength};
        if (span.end <= span.body || span.end > size || head.unpackedLength < 0)
            return SettledThen(&Extraction::HeadFailure);
        position = span.end;
        const auto relative = NativeEntryPath(head.name);
        if (!relative || !StaysInside(dir_, *relative)) {
            if (Settle() == Step::Stop) return Step::Stop;
            return Fail("Ungültiger Dateiname im Archiv: %a|" + head.name,
                        "TPacks.Fehler: Ungültiger Dateiname im Archiv: " + head.name, bi_save);
        }
        const std::string path = dir_ + *relative;
        // Entries before it are put in place first, so the owner hears of both in order.
        if (owner_.passOver_ && owner_.passOver_(path)) {
            if (Settle() == Step::Stop) return Step::Stop;
            if (owner_.onPassedOver_) owner_.onPassedOver_(owner_, path);
            return Step::Next;
        }
        try {
            return Place(head, span, path);
        } catch (...) {
            result_ = false;
            Report("Schreibfehler: %a|" + path);
            return Step::Next;
        }
    }

    Step SettledThen(Step (Extraction::*failure)()) {
        if (Settle() == Step::Stop) return Step::Stop;
        return (this->*failure)();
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

    Step Place(const tmyHeadintern& head, Span span, const std::string& path) {
        const std::string folder = FolderOfPath(path);
        const std::vector<std::string> made = MissingFolders(path);
        if (!made.empty() && owner_.announce_) {
            for (auto level = made.rbegin(); level != made.rend(); ++level)
                owner_.announce_(*level);
            if (Durable() == Step::Stop) return Step::Stop;
        }
        if (!ForceFolder(folder)) {
            if (Settle() == Step::Stop) return Step::Stop;
            return Fail("Kann Verzeichnis nicht anlegen: %a|" + folder,
                        "TPacks.Fehler: Kann Verzeichnis nicht anlegen: " + folder, bi_save);
        }
        if (folders_.insert(folder).second) RemoveStaleTemporaries(folder);
        // Folders made for a file that only its owner may read are the owner's alone too.
        if ((head.reserved & kEntryModeFlag) != 0 && (head.reserved & 077) == 0)
            for (const std::string& level : made) ::chmod(level.c_str(), 0700);
        if (!FileExistsW(path)) return Start(head, span, path, false);
        // The question comes after everything before it is in place, as it would one by one.
        if (!overwriteAll_ && !skipAll_ && Settle() == Step::Stop) return Step::Stop;
        switch (Answer(path, head.unpackedLength)) {
            case kOverwriteAll:
                overwriteAll_ = true;
                [[fallthrough]];
            case kOverwrite:
                return Start(head, span, path, true);
            case kSkipAll:
                skipAll_ = true;
                [[fallthrough]];
            case kSkip:
                if (Settle() == Step::Stop) return Step::Stop;
                Report("Datei übersprungen: %a|" + path);
                return Step::Next;
            default:
                if (Settle() == Step::Stop) return Step::Stop;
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

    // Opens the entry's temporary file and hands the entry to a worker (or decodes it here
    // when no worker can be had). The old file at the target is not touched.
    Step Start(const tmyHeadintern& head, Span span, const std::string& path, bool replacing) {
        if (owner_.announce_) owner_.announce_(path);
        Pending entry;
        entry.job = std::make_shared<DecodeJob>();
        for (int attempt = 0; attempt < 10 && !entry.job->file; ++attempt) {
            entry.temporary = TemporaryNameBeside(path);
            entry.job->file = TFileStream::Open(entry.temporary, TFileStream::Mode::CreateNew);
        }
        if (!entry.job->file) {
            if (Settle() == Step::Stop) return Step::Stop;
            return WriteFailure(path);
        }
        entry.job->body = span.body;
        entry.job->end = span.end;
        entry.job->unpackedLength = head.unpackedLength;
        entry.job->checksum = head.checksum;
        entry.path = path;
        entry.mode = (head.reserved & kEntryModeFlag) != 0 ? head.reserved & 0777 : -1;
        entry.replacing = replacing;
        if (pool_) {
            pool_->Submit(entry.job);
        } else {
            DecodeEntry(*owner_.data_, *entry.job);
        }
        pending_.push_back(std::move(entry));
        return Step::Next;
    }

    // Puts in place what is decoded, in order, and waits only while enough entries are still
    // to be decoded to keep every worker busy: a large entry does not hold up the reading on,
    // so the other workers go on with the entries behind it.
    Step CatchUp() {
        if (!pool_) return Settle();
        const std::size_t ahead = 2 * pool_->Workers();
        while (!pending_.empty()) {
            if (pool_->Finished(*pending_.front().job)) {
                if (FinishFirst() == Step::Stop) return Step::Stop;
                continue;
            }
            if (pool_->Undecoded() < ahead && pool_->Outstanding() < kOpenLimit &&
                pending_.size() < kPendingLimit)
                break;
            pool_->WaitForAny();
        }
        return Step::Next;
    }

    // Puts every entry under way in place, in order.
    Step Settle() {
        while (!pending_.empty())
            if (FinishFirst() == Step::Stop) return Step::Stop;
        return Step::Next;
    }

    // Entries after a failure that ends the extraction are not put in place.
    void Discard() {
        for (Pending& entry : pending_) {
            if (pool_) pool_->Wait(*entry.job);
            ::unlink(entry.temporary.c_str());
        }
        pending_.clear();
    }

    // A write failure ends only this entry; a damaged entry ends the extraction. Neither
    // leaves a file behind, and the old file stays.
    Step FinishFirst() {
        const Pending entry = std::move(pending_.front());
        pending_.pop_front();
        if (pool_) pool_->Wait(*entry.job);
        const DecodeJob& job = *entry.job;
        if (!job.failure.empty()) WriteLog(job.failure);
        if (owner_.laufbalken_)
            owner_.laufbalken_->SetPosition(static_cast<double>(job.end) /
                                            static_cast<double>(owner_.data_->Size()));
        if (job.result != Decoded::Ok) ::unlink(entry.temporary.c_str());
        switch (job.result) {
            case Decoded::HeadLies:
                return HeadFailure();
            case Decoded::Damaged:
                return Fail("Fehler beim Entpacken (Datei) " + entry.path,
                            "TPacks.Fehler beim Entpacken (Datei) " + entry.path, bi_save);
            case Decoded::WriteFailed:
                return WriteFailure(entry.path);
            case Decoded::Ok:
                break;
        }
        if (Durable() == Step::Stop) {
            ::unlink(entry.temporary.c_str());
            return Step::Stop;
        }
        if (!PutInPlace(entry.temporary, entry.path, platform::IsProgramImage(job.head),
                        entry.mode)) {
            if (entry.replacing)
                return Fail("Kann Datei nicht löschen: %a|" + entry.path,
                            "TPacks.Fehler: Kann Datei nicht löschen: " + entry.path, bi_save);
            return WriteFailure(entry.path);
        }
        if (owner_.onFileSaved_) owner_.onFileSaved_(owner_, entry.path);
        ProcessMessages();
        return Step::Next;
    }

    // What was announced is on the disk before it is made; a list that cannot be made
    // durable ends the extraction, so nothing of ours exists that no list names.
    Step Durable() {
        if (!owner_.makeDurable_) return Step::Next;
        const std::string failure = owner_.makeDurable_();
        if (failure.empty()) return Step::Next;
        return Fail(failure, "TPacks.Fehler: " + failure, bi_save);
    }

    // The new names are durable too before anything claims the files.
    void SyncFolders() const {
        for (const std::string& folder : folders_)
            if (!SyncFolder(folder)) WriteLog("ExtractAll: Verzeichnis nicht gesichert: " + folder);
    }

    // A full or read-only disk fails every entry after this one too: it ends the extraction,
    // named; any other write failure ends only this entry.
    Step WriteFailure(const std::string& path) {
        result_ = false;
        const std::string plain = "Schreibfehler: %a|" + path;
        const std::string text = platform::WriteFailureText(path, plain);
        if (text != plain) return Fail(text, "TPacks.Fehler: " + text, bi_save);
        Report(plain);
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
    std::unique_ptr<DecodePool> pool_;
    std::deque<Pending> pending_;
    std::set<std::string> folders_;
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
