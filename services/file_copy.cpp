/*
 * Copies one file in packets, optionally resuming an earlier partial copy, throttling to a top
 * speed and backing off below a bottom speed. DoCopy resets the shared speed and progress state,
 * waits for the source through AwaitSource, refuses to copy a file onto itself and then runs
 * CopyPackets. CopyPackets measures read and write time over windows of about 301 ms;
 * MeasureWindow turns each window into bytes-per-millisecond speeds that BackOff and LimitWaitMs
 * act on. Status is reported after each window and around pauses. A completed copy gets the
 * source's attributes and time through Finish; an aborted one has its target deleted.
 */
#include "services/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "foundation/dates.h"
#include "foundation/dialogs.h"
#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "foundation/number_text.h"
#include "foundation/process_messages.h"
#include "foundation/text.h"
#include "foundation/wait.h"
#include "platform/durable_file.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

using Clock = std::chrono::steady_clock;

// Length of one measurement window in milliseconds.
constexpr std::int64_t kWindowMs = 301;
constexpr int kLargePacket = 2562143;

// Fractional milliseconds, so short reads and writes still add up.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::int64_t Rounded(double value) {
    return static_cast<std::int64_t>(std::llround(value));
}

// Reads up to size bytes; -1 on a read error.
ssize_t ReadSome(int fd, char* buffer, size_t size) {
    // Retries reads cut off by a signal; 0 means end of file.
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// A write of 0 bytes counts as failure, so a target that accepts nothing cannot spin this loop
// forever.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SameIdentity(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Source and target are one file when an existing target has the source's device and inode,
// however the two paths are spelled ("d/./f", "d//f", a linked folder).
bool SameFile(const std::string& source, const std::string& target) {
    // A missing target, or an unreadable source, gives false.
    struct stat s {
    }, t{};
    return ::stat(source.c_str(), &s) == 0 && ::stat(target.c_str(), &t) == 0 && SameIdentity(s, t);
}

// Opens the target for writing without following a link at its name: a new file is made
// exclusively; an existing one is emptied only after it has proved not to be the source.
platform::UniqueFd OpenTarget(const std::string& path, int sourceFd) {
    constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC;
    platform::UniqueFd fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
    // Only an existing file falls through; any other open error returns the invalid descriptor.
    if (fd.valid() || errno != EEXIST) return fd;
    fd = platform::UniqueFd(::open(path.c_str(), kFlags));
    struct stat s {
    }, t{};
    // The identity check happens before ftruncate, as emptying a target that is the source itself
    // would destroy the data to be copied. Non-regular targets are refused as well.
    if (!fd.valid() || ::fstat(sourceFd, &s) != 0 || ::fstat(fd.get(), &t) != 0 ||
        !S_ISREG(t.st_mode) || SameIdentity(s, t) || ::ftruncate(fd.get(), 0) != 0)
        return platform::UniqueFd();
    return fd;
}

}  // namespace

// Extra wait that stretches a window to the speed limit; speeds are bytes per ms. Example: 300000
// bytes at speed 1000 with limit 500 gives 600 - 300 = 300 ms. No limit, or a speed at or below
// it, waits 0; the wait is capped at 2000 ms.
std::int64_t TFileCopy::LimitWaitMs(std::int64_t windowBytes, std::int64_t speed,
                                    std::int64_t limit) {
    if (limit <= 0 || speed <= limit || speed <= 0) return 0;
    const double wait = static_cast<double>(windowBytes) / static_cast<double>(limit) -
                        static_cast<double>(windowBytes) / static_cast<double>(speed);
    return std::min<std::int64_t>(Rounded(wait), 2000);
}

TFileCopy::SourceCheck TFileCopy::AwaitSource() {
    // Answer 0 retries the check, 1 ignores the missing file and any other answer aborts.
    while (!FileExistsW(FilenameSource)) {
        WriteLog("source does not exist");
        const int answer = AskUser("Die Datei \"%a\" existiert nicht.|" + FilenameSource, 2,
                                   "wiederholen|ignorieren|abbrechen", bi_none);
        if (answer == 1) return SourceCheck::Ignored;
        if (answer != 0) return SourceCheck::Aborted;
    }
    return SourceCheck::Present;
}

void TFileCopy::MeasureWindow(std::int64_t windowBytes, std::int64_t elapsedMs, double readMs,
                              double writeMs) {
    const auto bytes = static_cast<double>(windowBytes);
    // Bytes per millisecond; elapsed is at least 1 to avoid division by zero. Example: 600000
    // bytes in 301 ms gives 1993.
    speed_ = Rounded(bytes / static_cast<double>(std::max<std::int64_t>(1, elapsedMs)));
    // The read and write speeds divide by ten times their measured time.
    speedRead_ = Rounded(bytes / std::max(1.0, 10.0 * static_cast<double>(Rounded(readMs))));
    speedWrite_ = Rounded(bytes / std::max(1.0, 10.0 * static_cast<double>(Rounded(writeMs))));
}

void TFileCopy::BackOff() {
    // Only acts when a minimum is set and the last window fell below it.
    if (KBperSecondMin <= 0 || speed_ >= KBperSecondMin) return;
    const std::int64_t fifth = KBperSecondMin / 5;
    // Example: with minimum 1000 the fifth is 200; a read speed of 150 triggers the long pause,
    // with inPauseBig_ set so Status can show it.
    if (speedRead_ < fifth || speedWrite_ < fifth) {
        inPause_ = inPauseBig_ = true;
        Status();
        WaitMs(50000, true, true);
    } else {
        inPause_ = true;
        Status();
        // Below half the minimum waits 1000 ms, otherwise 500 ms.
        WaitMs(speed_ < KBperSecondMin / 2 ? 1000 : 500, true, true);
    }
    // Flags are cleared and shown again once the wait is over.
    inPause_ = inPauseBig_ = false;
    Status();
}

std::uint8_t TFileCopy::CopyPackets(bool resume) {
    // At least one byte, so a PacketSize of zero or less cannot stop the read loop.
    std::vector<char> buffer(static_cast<size_t>(std::max(PacketSize, 1)));
    bytesTotal_ = FileSizeOf(FilenameSource);
    WriteLog("fileexists: " + GroupedInt(bytesTotal_, true) + " Byte");
    platform::UniqueFd source(::open(FilenameSource.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) {
        Error("except 1");
        return kNotCopied;
    }
    // -1 when not resuming, so append stays false and the target is rewritten whole.
    const std::int64_t existing = resume ? FileSizeOf(FilenameDest) : -1;
    // Appends only to a shorter target. Example: source 10000 bytes, target 4000: the source is
    // moved to 4000 and the remaining 6000 bytes are appended; a target of 10000 or more is copied
    // anew.
    const bool append = existing >= 0 && existing < bytesTotal_;
    platform::UniqueFd target =
        append ? platform::UniqueFd(
                     ::open(FilenameDest.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC))
               : OpenTarget(FilenameDest, source.get());
    if (!target.valid() || (append && ::lseek(source.get(), existing, SEEK_SET) != existing)) {
        Error("except 2");
        return kNotCopied;
    }
    ssize_t n = 1;
    platform::WritebackPacer writeback;
    std::int64_t windowBytes = 0;
    double readMs = 0, writeMs = 0;
    auto windowStart = Clock::now();
    // Ends on end of file (n == 0) or when Running is cleared from outside during message
    // processing.
    while (n > 0 && Running) {
        while (Pause) {
            ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // no busy spin
        }
        auto t = Clock::now();
        n = ReadSome(source.get(), buffer.data(), buffer.size());
        readMs += MsSince(t);
        if (n < 0) {
            Error("except 2");
            return kNotCopied;
        }
        t = Clock::now();
        if (!WriteAll(target.get(), buffer.data(), static_cast<size_t>(n))) {
            Error("except 2");
            return kNotCopied;
        }
        writeMs += MsSince(t);
        writeback.Wrote(target.get(), n);
        windowBytes += n;
        bytesProcessed_ += n;
        const auto elapsed = static_cast<std::int64_t>(MsSince(windowStart));
        // Speeds, throttling and status are only updated once per window.
        if (elapsed < kWindowMs) continue;
        MeasureWindow(windowBytes, elapsed, readMs, writeMs);
        BackOff();
        if (KBperSecondMax > 0) {
            if (const std::int64_t wait = LimitWaitMs(windowBytes, speed_, KBperSecondMax))
                WaitMs(wait, false, true);
            ProcessMessages();
        }
        Status();
        windowBytes = 0;
        windowStart = Clock::now();
        readMs = writeMs = 0;
    }
    // The close result is checked because a failed write may only show up at close.
    if (::close(target.Release()) != 0) {
        Error("except 2");
        return kNotCopied;
    }
    // A cleared Running makes the copy count as aborted, even after the last byte.
    return Running ? kCopied : kAborted;
}

void TFileCopy::Finish() {
    WriteLog("copied");
    // Failures here are logged only and do not change the copy's result.
    const bool attributes = SetFileAttr(FilenameDest, GetFileAttr(FilenameSource)) == 0;
    WriteLog("attributes:" + YesNoText(attributes));
    const bool time = SetFileDate(FilenameDest, FileTimeOf(FilenameSource, true));
    WriteLog("time:" + YesNoText(time));
}

std::uint8_t TFileCopy::DoCopy(bool resume) {
    // Resets all per-copy state, so one object can run several copies.
    Running = true;
    inPause_ = inPauseBig_ = false;
    speed_ = speedRead_ = speedWrite_ = 0;
    bytesTotal_ = -1;
    bytesProcessed_ = 0;
    std::string head = "TFileCopy(resume=" + std::string(resume ? "true" : "false") + ") " +
                       FilenameSource + " -> " + FilenameDest;
    if (KBperSecondMax > 0) head += " KBperSecondMax:" + GroupedInt(KBperSecondMax, true);
    WriteLog(head, 1);
    std::uint8_t result = kNotCopied;
    const SourceCheck source = AwaitSource();
    if (source == SourceCheck::Aborted) {
        result = kAborted;
    } else if (source == SourceCheck::Present && SameFile(FilenameSource, FilenameDest)) {
        WriteLog("same file");
    } else if (source == SourceCheck::Present) {
        result = CopyPackets(resume);
        if (result == kCopied) {
            Finish();
        } else if (result == kAborted) {
            // An aborted copy removes the target, including any part kept from an earlier resumed
            // run.
            WriteLog(std::string("User aborted. File deleted:") +
                     (::unlink(FilenameDest.c_str()) == 0 ? "yes" : "no"));
        }
    }
    WriteLog("TFileCopy", -1);
    return result;
}

bool CopyFileSimple(const std::string& source, const std::string& target, int maxKBperSecond,
                    bool largePackets) {
    TFileCopy copy;
    copy.FilenameSource = source;
    copy.FilenameDest = target;
    copy.KBperSecondMax = maxKBperSecond;
    // Without large packets each read moves 8192 bytes; the copy never resumes.
    copy.PacketSize = largePackets ? kLargePacket : 8192;
    return copy.DoCopy(false) == TFileCopy::kCopied;
}

}  // namespace tavo
