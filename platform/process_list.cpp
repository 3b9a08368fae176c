/*
 * Finds running processes by reading /proc, where each numeric folder is one process. Each is
 * named by the base name of its program file, or by the first line of its comm file when that link
 * cannot be read. ProcessRunsForDisplay stops at the first process of the wanted name whose
 * command line or environment names the display. RunningProcessFileNames collects all names up to
 * a limit.
 */
#include "platform/process_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>

namespace tavo::platform {
namespace {

std::string NameOf(const std::filesystem::path& procDir) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink(procDir / "exe", ec);
    if (!ec) {
        std::string name = exe.filename().string();
        // A replaced program file shows as "name (deleted)".
        const std::string deleted = " (deleted)";
        // "foo (deleted)" becomes "foo"; requiring a longer name leaves a name that is only the
        // suffix untouched.
        if (name.size() > deleted.size() &&
            name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
            name.erase(name.size() - deleted.size());
        return name;
    }
    std::ifstream in(procDir / "comm");
    std::string comm;
    std::getline(in, comm);
    return comm;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both files hold strings each ended by a zero byte.
std::vector<std::string> ZeroSeparated(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < text.size()) {
        // "a\0b\0" gives a and b: the final zero adds no empty part, and text without a final zero
        // still yields its last piece.
        const size_t end = std::min(text.find('\0', start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool NamesDisplay(const std::filesystem::path& procDir, const std::string& display) {
    const std::vector<std::string> arguments = ZeroSeparated(ReadAll(procDir / "cmdline"));
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-display") return arguments[i + 1] == display;
    for (const std::string& variable : ZeroSeparated(ReadAll(procDir / "environ")))
        if (variable == "DISPLAY=" + display) return true;
    return false;
}

// The folders of the running processes under /proc, until visit answers false.
void ForEachProcess(const std::function<bool(const std::filesystem::path&)>& visit) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        // Only folders named by a number are processes; "self" and the like are skipped. When
        // /proc cannot be opened, ec leaves the loop without visits.
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0]))) continue;
        if (!visit(entry.path())) return;
    }
}

}  // namespace

bool ProcessRunsForDisplay(const std::string& fileName, const std::string& display) {
    if (fileName.empty() || display.empty()) return false;
    bool found = false;
    ForEachProcess([&](const std::filesystem::path& folder) {
        found = NameOf(folder) == fileName && NamesDisplay(folder, display);
        return !found;
    });
    return found;
}

std::optional<std::vector<std::string>> RunningProcessFileNames(size_t limit) {
    std::vector<std::string> names;
    bool tooMany = false;
    ForEachProcess([&](const std::filesystem::path& folder) {
        // Processes without a name do not count toward the limit. Once limit names are held, any
        // further process makes the whole result empty, even a nameless one.
        if (names.size() >= limit) {
            tooMany = true;
            return false;
        }
        const std::string name = NameOf(folder);
        if (!name.empty()) names.push_back(name);
        return true;
    });
    if (tooMany) return std::nullopt;
    return names;
}

}  // namespace tavo::platform
