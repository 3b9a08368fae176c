/*
 * Builds install.log on the disk as the installation goes. Open merges the whole lines of an
 * earlier list, rewrites the file with them and reopens it for appending. After that, Add writes
 * each new line at once. Durable and Sync flush the file, and SaveToFile replaces it as a whole.
 * Any failed write or flush goes to Broken, which drops the descriptor, so later lines stay in
 * memory only and FailureText explains the cause.
 */
#include "install/program/install_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "foundation/log.h"
#include "platform/durable_file.h"
#include "platform/replace_file.h"
#include "platform/root.h"

namespace tavo {
namespace {

// Readable by all users, writable only by the owner.
constexpr unsigned kListMode = 0644;

std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    // Every line ends in CR LF, the last one included.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The complete lines of an earlier list: a line cut off by a kill, or a block of zeros
// from a power cut, names nothing and is dropped.
std::vector<std::string> EarlierLines(const std::string& path) {
    std::vector<std::string> lines;
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // A missing or unopenable file gives an empty list.
    if (!fd.valid()) return lines;
    std::string text;
    char buffer[4096];
    // Reads until end of file; a read error stops reading and keeps what has arrived so far.
    for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    // Only text ended by '\n' becomes a line, so a final fragment without one is dropped.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.find('\0') != std::string::npos) continue;
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    }
    return lines;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool TInstallList::Open(const std::string& path) {
    // Lines added before Open stay in front; earlier lines not already there follow them.
    for (const std::string& line : EarlierLines(path))
        if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
    // Whole lines only from here on, so that an appended line never joins a cut-off one. The
    // list's own name is on the disk before anything it will name.
    path_ = path;
    // Cleared so that a step failing without setting errno reaches Broken as 0, which becomes EIO.
    errno = 0;
    // The order matters. The rewrite drops any cut-off tail, the folder flush makes the list's
    // name durable, and only then is the file opened for appending.
    if (platform::ReplaceFileText(path, Text(lines_), kListMode) &&
        platform::SyncFolder(path.substr(0, path.rfind('/') + 1)) && Bind(path))
        return true;
    Broken(errno);
    return false;
}

void TInstallList::Broken(int error) {
    // A zero error becomes EIO, so FailureText always has a cause to name.
    error_ = error != 0 ? error : EIO;
    // Dropping the descriptor makes Add keep lines in memory only, and makes Durable and Sync
    // return false from then on.
    fd_ = platform::UniqueFd();
}

std::string TInstallList::FailureText() const {
    const std::string disk = platform::DiskFailureText(error_, path_);
    return disk.empty()
               ? platform::WriteFailureText(path_, "Konnte Datei %a nicht speichern.|" + path_)
               : disk;
}

bool TInstallList::Durable() {
    if (!fd_.valid()) return false;
    // With nothing written since the last flush, no system call is needed.
    if (!unsynced_) return true;
    // fdatasync is enough here: the appended data and the new size are flushed.
    if (::fdatasync(fd_.get()) != 0) {
        WriteLog("install.log nicht auf die Platte gebracht: " + path_);
        Broken(errno);
        return false;
    }
    unsynced_ = false;
    return true;
}

bool TInstallList::Bind(const std::string& path) {
    fd_ = platform::UniqueFd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    path_ = path;
    return fd_.valid();
}

void TInstallList::Add(const std::string& line) {
    // A repeated line is ignored, both in memory and on the disk.
    if (std::find(lines_.begin(), lines_.end(), line) != lines_.end()) return;
    lines_.push_back(line);
    // One write per line: a kill leaves whole lines.
    if (!fd_.valid()) return;
    errno = 0;
    // WriteAll keeps writing until the whole line is out, even after a partial write; any write
    // that returns 0 or less counts as failure.
    if (!WriteAll(fd_.get(), line + "\r\n")) {
        WriteLog("install.log: Zeile nicht geschrieben in " + path_);
        Broken(errno);
        return;
    }
    unsynced_ = true;
}

bool TInstallList::Sync() {
    if (!fd_.valid()) return false;
    errno = 0;
    // fsync also flushes the file's metadata, and the folder flush secures its entry in the
    // folder.
    if (::fsync(fd_.get()) == 0 && platform::SyncFolder(path_.substr(0, path_.rfind('/') + 1))) {
        unsynced_ = false;
        return true;
    }
    Broken(errno);
    return false;
}

bool TInstallList::SaveToFile(const std::string& path) {
    if (!platform::ReplaceFileText(path, Text(lines_), kListMode)) return false;
    const bool synced = platform::SyncFolder(path.substr(0, path.rfind('/') + 1));
    // The rename put a new file under the name, so the descriptor is opened again on it. The
    // result of Bind is not part of the return value.
    if (path == path_) Bind(path);
    return synced;
}

}  // namespace tavo
