/*
 * Decodes archive entries into their files, either on the calling thread or through DecodePool,
 * whose workers each read the archive through a reader of their own. One mutex guards every queue
 * and counter. Submit fills queue_; a worker decodes the job and then either syncs the file itself
 * or, when the syncer thread runs, hands the job on through toSync_; Finish finally records it in
 * done_, where Wait and Finished find it. Caller-side waits wake at least every 20 ms so that
 * window messages keep running.
 */
#include "payload/entry_decoder.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "foundation/process_messages.h"
#include "foundation/stream_checksum.h"
#include "payload/lzh_codec.h"

namespace tavo {
namespace {

// Only the first four bytes written are kept in the job's head.
constexpr std::size_t kHeadBytes = 4;
constexpr auto kMessageInterval = std::chrono::milliseconds(20);

// Passes decoded bytes on to the file, with a running length, checksum and the first bytes.
class EntrySink final : public TStream {
  public:
    explicit EntrySink(TFileStream& file) : file_(file) {}

    // The sink only moves forward: size and position both equal the bytes written so far, and Seek
    // or SetSize succeeds only for exactly that value, so any attempt to go back fails.
    std::int64_t Size() const override { return written_; }
    std::int64_t Position() const override { return written_; }
    bool Seek(std::int64_t position) override { return position == written_; }
    std::size_t Read(void*, std::size_t) override { return 0; }
    bool SetSize(std::int64_t size) override { return size == written_; }
    std::size_t Write(const void* data, std::size_t count) override {
        // Only bytes the file accepted count towards length, checksum and head, so the running
        // length never exceeds what is in the file.
        const std::size_t done = file_.Write(data, count);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t k = 0; k < done && head_.size() < kHeadBytes; ++k)
            head_.push_back(bytes[k]);
        checksum_ = ChecksumUpdate(checksum_, data, done);
        written_ += static_cast<std::int64_t>(done);
        return done;
    }

    std::uint32_t Checksum() const { return checksum_; }
    std::vector<std::uint8_t>& Head() { return head_; }

  private:
    TFileStream& file_;
    std::int64_t written_ = 0;
    std::uint32_t checksum_ = 0;
    std::vector<std::uint8_t> head_;
};

Decoded Decode(TStream& archive, DecodeJob& job) {
    EntrySink sink(*job.file);
    // Each job seeks the reader to its own bit stream, so jobs can follow one another on one
    // reader in any order.
    archive.Seek(job.body);
    LzhStatus status;
    try {
        status = LzhDecode(archive, sink, job.unpackedLength, LzhInputEnd::Stop);
    } catch (const ElzhException& e) {
        // A codec exception counts as damage; its message is kept for the log.
        job.failure = e.what();
        return Decoded::Damaged;
    }
    if (status == LzhStatus::WriteFailed) return Decoded::WriteFailed;
    // The decoder stands just behind the last byte whose bits it needed (up to two bytes
    // further, never past the archive): a bit stream that ends well before the block does
    // means a block length that swallows what follows.
    const std::int64_t stop = archive.Position();
    // An empty entry codes one unused literal in two bytes.
    const bool fits =
        job.unpackedLength > 0 ? stop >= job.end && stop <= job.end + 2 : job.end - job.body <= 2;
    // Example: with body 1000, end 1500 and 4000 unpacked bytes, the entry fits when the decoder
    // stops at 1500, 1501 or 1502, and stopping at 1400 gives HeadLies; an empty entry fits only
    // when end - body is at most 2.
    if (status == LzhStatus::Ok && !fits) return Decoded::HeadLies;
    // A recorded checksum of 0 skips the checksum comparison but not the length check.
    if (status != LzhStatus::Ok || sink.Size() != job.unpackedLength ||
        (job.checksum != 0 && sink.Checksum() != job.checksum))
        return Decoded::Damaged;
    job.head = std::move(sink.Head());
    return Decoded::Ok;
}

void DecodeOnly(TStream& archive, DecodeJob& job) {
    try {
        job.result = Decode(archive, job);
    } catch (const std::exception& e) {
        // Any other exception, such as one from the file, becomes a write failure instead of
        // leaving the worker thread.
        job.failure = e.what();
        job.result = Decoded::WriteFailed;
    }
}

// What the uninstall list will claim must be on disk before it does.
void SyncAndClose(DecodeJob& job) {
    // A failed sync turns an Ok job into WriteFailed; the file is closed in every case, so a
    // finished job never holds it open.
    if (job.result == Decoded::Ok && !job.file->Sync()) job.result = Decoded::WriteFailed;
    job.file.reset();
}

}  // namespace

void DecodeEntry(TStream& archive, DecodeJob& job) {
    DecodeOnly(archive, job);
    SyncAndClose(job);
}

unsigned DecodeWorkers() {
    // hardware_concurrency gives 0 when the count is unknown, which the clamp turns into 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

std::unique_ptr<DecodePool> DecodePool::Start(const TStream& archive, unsigned workers) {
    auto pool = std::make_unique<DecodePool>(Key{});
    try {
        // A system_error leaves syncer_ unjoinable, and Work checks exactly that for each job.
        pool->syncer_ = std::thread(&DecodePool::MakeDurable, pool.get());
    } catch (const std::system_error&) {
    }
    try {
        for (unsigned k = 0; k < workers; ++k) {
            std::unique_ptr<TStream> reader = archive.OpenReader();
            // Workers stop being added at the first missing reader; the pool is kept as long as it
            // has at least one thread.
            if (!reader) break;
            pool->threads_.emplace_back(&DecodePool::Work, pool.get(), std::move(reader));
        }
    } catch (const std::system_error&) {
    }
    if (pool->threads_.empty()) return nullptr;
    return pool;
}

// Workers drain the queue and are joined before decodersEnded_ is set, so the syncer exits only
// once no worker can add to toSync_ any more, and every queued job has been decoded and synced.
DecodePool::~DecodePool() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    {
        const std::lock_guard lock(mutex_);
        decodersEnded_ = true;
    }
    decoded_.notify_all();
    if (syncer_.joinable()) syncer_.join();
}

// Both counters rise here: undecoded_ falls once a worker has decoded the job, outstanding_ once
// Finish runs.
void DecodePool::Submit(std::shared_ptr<DecodeJob> job) {
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        ++outstanding_;
        ++undecoded_;
    }
    queued_.notify_one();
}

void DecodePool::Wait(const DecodeJob& job) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // done_ holds only addresses, so the job is found by identity, and erasing it is what
        // makes it forgotten.
        const auto found = std::find(done_.begin(), done_.end(), &job);
        if (found != done_.end()) {
            done_.erase(found);
            return;
        }
        // A wake-up meant for another job just loops back to the search; only a timeout runs
        // window messages, with the lock released so that workers are not held up.
        if (finished_.wait_for(lock, kMessageInterval) == std::cv_status::timeout) {
            lock.unlock();
            ProcessMessages();
            lock.lock();
        }
    }
}

bool DecodePool::Finished(const DecodeJob& job) {
    const std::lock_guard lock(mutex_);
    return std::find(done_.begin(), done_.end(), &job) != done_.end();
}

std::size_t DecodePool::Outstanding() {
    const std::lock_guard lock(mutex_);
    return outstanding_;
}

std::size_t DecodePool::Undecoded() {
    const std::lock_guard lock(mutex_);
    return undecoded_;
}

void DecodePool::WaitForAny() {
    {
        std::unique_lock lock(mutex_);
        // events_ counts both decodings and finishes; comparing it with its value on entry ignores
        // events that came earlier.
        const std::uint64_t before = events_;
        finished_.wait_for(lock, kMessageInterval, [&] { return events_ != before; });
    }
    ProcessMessages();
}

void DecodePool::Finish(const DecodeJob& job) {
    done_.push_back(&job);
    --outstanding_;
    ++events_;
    // notify_all wakes every waiter in Wait and WaitForAny, and each checks its own condition.
    finished_.notify_all();
}

void DecodePool::Work(std::unique_ptr<TStream> reader) {
    std::unique_lock lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Queued jobs are still done when the pool stops, so no waiter is left hanging.
        if (queue_.empty()) return;
        std::shared_ptr<DecodeJob> job = std::move(queue_.front());
        queue_.pop_front();
        // Decoding runs with the lock released, so other workers and the syncer go on meanwhile.
        lock.unlock();
        if (syncer_.joinable()) {
            DecodeOnly(*reader, *job);
        } else {
            DecodeEntry(*reader, *job);
        }
        lock.lock();
        --undecoded_;
        // With a syncer the decoded job already counts as an event here, which wakes WaitForAny,
        // but it stays outstanding until the syncer finishes it.
        if (syncer_.joinable()) {
            toSync_.push_back(std::move(job));
            ++events_;
            decoded_.notify_one();
            finished_.notify_all();
        } else {
            Finish(*job);
        }
    }
}

// Syncs each decoded file as it comes: a small file does not wait behind a large one that is
// still being decoded, and the decoders never wait for the disk.
void DecodePool::MakeDurable() {
    std::unique_lock lock(mutex_);
    for (;;) {
        decoded_.wait(lock, [this] { return decodersEnded_ || !toSync_.empty(); });
        // Returns only once the decoders have ended and toSync_ is empty, so every decoded job is
        // synced and finished.
        if (toSync_.empty()) return;
        const std::shared_ptr<DecodeJob> job = std::move(toSync_.front());
        toSync_.pop_front();
        lock.unlock();
        SyncAndClose(*job);
        lock.lock();
        Finish(*job);
    }
}

}  // namespace tavo
