#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/stream.h"

namespace tavo {

// Decoding archive entries on worker threads. Each worker reads the archive through a reader
// of its own and decodes one entry straight into that entry's temporary file; a thread of its
// own then makes each file durable, in whatever order they come, so that no decoder waits for
// the disk. Everything the user or the log sees of an extraction (questions, renames, reports,
// progress) stays with the thread that hands the entries out, in archive order.

enum class Decoded { Ok, Damaged, HeadLies, WriteFailed };

// One entry: where its bit stream lies, what it must come to, and the file it goes to.
struct DecodeJob {
    std::int64_t body = 0;  // the bit stream's start in the archive
    std::int64_t end = 0;   // the block's end
    std::int64_t unpackedLength = 0;
    std::uint32_t checksum = 0;  // 0: not recorded
    std::unique_ptr<TFileStream> file;

    // The outcome; the file is durable and closed when it is Ok.
    Decoded result = Decoded::WriteFailed;
    std::vector<std::uint8_t> head;  // the first bytes, enough to tell a program image
    std::string failure;             // the codec's own message, for the log
};

// Decodes the job's entry from the archive into its file, syncs and closes the file.
void DecodeEntry(TStream& archive, DecodeJob& job);

// Worker threads that run DecodeEntry. Jobs finish in any order; the caller waits for each
// one it needs. Window messages keep running while it waits.
class DecodePool {
  public:
    // Null when the archive cannot be read from another thread or no thread can be had: the
    // caller then decodes on its own thread.
    static std::unique_ptr<DecodePool> Start(const TStream& archive, unsigned workers);
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // How many threads decode.
    unsigned Workers() const { return static_cast<unsigned>(threads_.size()); }
    void Submit(std::shared_ptr<DecodeJob> job);
    // Waits for the job to finish and forgets it.
    void Wait(const DecodeJob& job);
    // Whether the job has finished (it stays known until Wait).
    bool Finished(const DecodeJob& job);
    // Jobs submitted and not finished yet; each holds its file open.
    std::size_t Outstanding();
    // Jobs submitted and not decoded yet.
    std::size_t Undecoded();
    // Waits until some job is decoded or finishes, or a short while has passed, letting window
    // messages run.
    void WaitForAny();

  private:
    struct Key {
        explicit Key() = default;
    };

  public:
    explicit DecodePool(Key) {}

  private:
    void Work(std::unique_ptr<TStream> reader);
    void MakeDurable();
    // Under the lock: the job has finished.
    void Finish(const DecodeJob& job);

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable decoded_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<DecodeJob>> queue_;
    std::deque<std::shared_ptr<DecodeJob>> toSync_;
    std::vector<const DecodeJob*> done_;
    std::size_t outstanding_ = 0;
    std::size_t undecoded_ = 0;
    std::uint64_t events_ = 0;  // jobs decoded or finished so far
    bool stopping_ = false;
    bool decodersEnded_ = false;
    // Started before the workers and never changed after: without it, each worker makes its
    // own files durable.
    std::thread syncer_;
    std::vector<std::thread> threads_;
};

// Threads worth decoding on: the machine's processors, at least one, at most four.
unsigned DecodeWorkers();

}  // namespace tavo
