#include "setup/directory_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "platform/private_folder.h"
#include "platform/unique_fd.h"

namespace tavo {
namespace {

constexpr std::string_view kProbeLine = "Test";
constexpr std::string_view kProbeText = "Test\r\n";

bool WriteProbe(const std::string& file) {
    // A name planted there (a link above all) goes; what it points to is never opened.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return false;
    platform::UniqueFd fd(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return false;
    const ssize_t n = ::write(fd.get(), kProbeText.data(), kProbeText.size());
    return n == static_cast<ssize_t>(kProbeText.size()) && ::close(fd.Release()) == 0;
}

// The first line of the file, without its line end; nothing when the file cannot be read.
// An empty file reads as an empty line.
std::optional<std::string> ReadFirstLine(const std::string& file) {
    platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    char buffer[256];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    std::string text(buffer, static_cast<std::size_t>(n));
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

}  // namespace

std::string TestDirectoryAccess(const std::string& folder) {
    // Without a folder the probe would land in the working folder of whoever started us.
    if (folder.empty()) return "Schreibfehler";
    const std::string file = folder + "test.txt";
    std::string error;
    if (!WriteProbe(file)) {
        error = "Schreibfehler";
    } else if (const auto line = ReadFirstLine(file); !line) {
        error = "Lesefehler";
    } else if (*line != kProbeLine) {
        error = "Prüfwert stimmt nicht überein";
    }
    ::unlink(file.c_str());  // removes a link itself, never its target
    return error;
}

std::string TempDirectoryProblem(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && !platform::IsPrivateFolder(folder))
        return "Verzeichnis gehört nicht allein dem Benutzer";
    return {};
}

std::string TestTempDirectoryAccess(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && !platform::IsPrivateFolder(folder))
        return "Verzeichnis gehört nicht allein dem Benutzer";
    return TestDirectoryAccess(folder);
}

}  // namespace tavo
