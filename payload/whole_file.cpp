/*
 * Reads and writes whole files, replacing a target only with a checked copy. WriteWholeFile takes
 * a fresh temporary name from TemporaryNameBeside, writes and syncs it, and reads it back against
 * its length and checksum. It then hands the file to PutInPlace, which sets permissions and
 * renames it over the target. Temporary names carry the writing process's id, so
 * RemoveStaleTemporaries and IsLeftoverTemporaryName can tell files of dead processes from those
 * still being written. SyncFolder is left to callers that need the renames to be durable.
 */
#include "payload/whole_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include <atomic>
#include <cstdio>
#include <memory>

#include "foundation/log.h"
#include "foundation/stream.h"
#include "foundation/stream_checksum.h"
#include "platform/program_mode.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

constexpr std::size_t kCheckBlock = 1 << 16;

// The file's length and checksum as they are on disk.
bool ReadsBackAs(const std::string& file, std::int64_t length, std::uint32_t checksum) {
    const auto in = TFileStream::Open(file, TFileStream::Mode::Read);
    if (!in || in->Size() != length) return false;
    std::vector<std::uint8_t> block(kCheckBlock);
    // Chained from 0 over 64 KiB blocks, to match the single ChecksumUpdate call WriteWholeFile
    // makes over all the bytes.
    std::uint32_t crc = 0;
    for (std::size_t got; (got = in->Read(block.data(), block.size())) > 0;)
        crc = ChecksumUpdate(crc, block.data(), got);
    return crc == checksum;
}

// The process that made a temporary name, 0 for a name of another kind.
pid_t TemporaryOwner(std::string_view name) {
    constexpr std::string_view kStart = ".tavo", kEnd = ".tmp";
    if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return 0;
    // What remains is pid-counter: ".tavo123-4.tmp" gives "123-4" and owner 123; any other shape
    // gives 0.
    name = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    const auto dash = name.find('-');
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // At most nine pid digits keep std::stol within the range of long.
    if (dash == std::string_view::npos || dash > 9 || !digits(name.substr(0, dash)) ||
        !digits(name.substr(dash + 1)))
        return 0;
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

bool Lives(pid_t pid) {
    // The process itself always lives; kill with signal 0 only probes, and any error other than
    // ESRCH (such as EPERM for another user's process) counts as alive, so such files stay.
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& folder) {
    const int fd = ::open(WithoutTrailingSlash(folder).c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // The directory stream owns fd from here and closedir closes it, while fstatat and unlinkat
    // use it for names relative to the opened folder.
    DIR* const dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        // Only regular files with a dead owner are removed; the entry is examined without
        // following links, so links are skipped.
        if (!IsLeftoverTemporaryName(entry->d_name) ||
            ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(fd, entry->d_name, 0) == 0)
            WriteLog("Rest eines abgebrochenen Laufs gelöscht: " + folder + entry->d_name);
    }
    ::closedir(dir);
}

bool IsLeftoverTemporaryName(std::string_view name) {
    const pid_t owner = TemporaryOwner(name);
    return owner > 0 && !Lives(owner);
}

bool SyncFolder(const std::string& folder) {
    const platform::UniqueFd fd(::open(WithoutTrailingSlash(folder).c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

std::string TemporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The pid keeps processes apart; the atomic counter keeps threads and retries within one
    // process apart.
    return folder + ".tavo" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

bool PutInPlace(const std::string& temporary, const std::string& path, bool programImage,
                int mode) {
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    bool placed = false;
    if (exists && S_ISDIR(st.st_mode)) {
        WriteLog("Ziel ist ein Verzeichnis: " + path);
    } else {
        // A file that is replaced hands on its permissions; a program may run wherever it
        // may be read.
        const bool replaced = exists && S_ISREG(st.st_mode);
        if (mode >= 0) {
            ::chmod(temporary.c_str(), static_cast<mode_t>(mode) & 0777);
        } else if (replaced || (programImage && ::stat(temporary.c_str(), &st) == 0)) {
            // For a program image, mode 0640 gives 0440 shifted to 0110, so the file becomes 0750;
            // when no file is replaced, the temporary's own mode is the base.
            const mode_t mode = st.st_mode & 07777;
            ::chmod(temporary.c_str(), programImage ? mode | ((mode & 0444) >> 2) : mode);
        }
        placed = std::rename(temporary.c_str(), path.c_str()) == 0;
    }
    // On every failure the temporary is removed, so the caller never has to remove it.
    if (!placed) ::unlink(temporary.c_str());
    return placed;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
    auto file = TFileStream::Open(path, TFileStream::Mode::Read);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // A size too large to allocate makes the read fail instead of throwing.
    try {
        bytes.resize(static_cast<std::size_t>(file->Size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!file->ReadExact(bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::string temporary;
    std::unique_ptr<TFileStream> file;
    // Up to ten fresh names are tried in case opening one as a new file fails.
    for (int attempt = 0; attempt < 10 && !file; ++attempt) {
        temporary = TemporaryNameBeside(path);
        file = TFileStream::Open(temporary, TFileStream::Mode::CreateNew);
    }
    if (!file) return false;
    const bool written = file->WriteAll(bytes.data(), bytes.size()) && file->Sync();
    file.reset();
    // The file is closed before the read-back, which reopens it by name.
    if (!written || !ReadsBackAs(temporary, static_cast<std::int64_t>(bytes.size()),
                                 ChecksumUpdate(0, bytes.data(), bytes.size()))) {
        ::unlink(temporary.c_str());
        return false;
    }
    return PutInPlace(temporary, path, platform::IsProgramImage(bytes));
}

}  // namespace tavo
