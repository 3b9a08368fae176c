/*
 * Implements the setup's folder and path helpers on POSIX calls and std::filesystem, with paths
 * passed as strings where a folder carries its trailing "/". NormalizeFolder trims the text,
 * expands %NAME% variables and adds the slash; deletedir, DeleteLevel and DeleteMatchingFiles
 * build each entry's path by appending its bare name to that folder. Before a file is deleted, its
 * read-only attribute is cleared through the platform layer. FolderOfPath and FileNameOfPath split
 * a path at its last "/", and SafeFileName turns a text into a usable file name.
 */
#include "foundation/folder_ops.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/file_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/file_info.h"
#include "platform/root.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// Uses stat, which follows links, so a link to a folder also counts as a folder here.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// found tells an unset variable apart from one set to an empty value; an empty name always counts
// as unset.
std::string EnvValue(const std::string& name, bool& found) {
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    found = value != nullptr;
    return value ? value : "";
}

// Expands %NAME%; an unknown variable stays as it was written. "$" is an ordinary character
// of a folder name here ("Preis$HOME" is a folder of that name).
std::string ExpandEnvironment(const std::string& text) {
    // Trace: with NOPE unset and HOME set, "%NOPE%HOME%" gives "%NOPE" followed by HOME's value,
    // because an unknown name copies only its opening "%" and the next "%" starts a new lookup.
    // "%%" asks for the empty name, which is never found.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            const size_t close = text.find('%', i + 1);
            bool found = false;
            if (close != std::string::npos) {
                const std::string value = EnvValue(text.substr(i + 1, close - i - 1), found);
                if (found) {
                    out += value;
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

// Only the leading dot counts; "." and ".." never reach this function because directory_iterator
// skips them.
bool IsHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// One level of deletedir: false as soon as a file resists.
bool DeleteLevel(const std::string& folder, bool sub) {
    // folder must end in "/", because each entry's path is folder + name.
    WriteLog(folder);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string path = folder + name;
        // A link to a folder passes IsDirectory but is excluded here, so the link itself is
        // deleted like a file and its target is never entered.
        if (IsDirectory(path) && !entry.is_symlink()) {
            // Without sub, subfolders and their contents stay untouched.
            if (!sub) continue;
            if (!DeleteLevel(path + "/", sub)) return false;
            if (!RemoveFolder(path + "/")) {
                WriteLog("Deletion failed:" + folder + name);
                return false;
            }
            continue;
        }
        // The read-only attribute is cleared first, because a file carrying it would otherwise
        // refuse deletion.
        const std::uint32_t attrs = platform::FileAttributes(path);
        if (attrs != platform::kInvalidAttributes && (attrs & platform::kAttrReadOnly))
            platform::SetFileAttributes(path, attrs & ~platform::kAttrReadOnly);
        if (!myDeleteFileW(path)) {
            WriteLog("Deletion failed:" + folder + name);
            return false;
        }
    }
    // An iteration error, such as a folder that cannot be opened, also counts as a failure.
    return !ec;
}

// Reports whether only subfolders remain (when allowed), links to folders never counting as such;
// an empty folder gives true.
bool OnlyEntriesLeft(const std::string& folder, bool subfoldersAllowed) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (subfoldersAllowed && entry.is_directory(ec) && !entry.is_symlink(ec)) continue;
        return false;
    }
    return !ec;
}

}  // namespace

// "/a/b/" is made itself, while "/a/b/c.txt" makes only "/a/b/"; a path with no "/" gives an empty
// folder and counts as done.
bool ForceFolder(const std::string& path) {
    if (path.empty()) return true;
    const std::string folder = path.back() == '/' ? path : FolderOfPath(path);
    if (folder.empty() || IsDirectory(folder)) return true;
    std::error_code ec;
    // The error code is ignored: success is judged by whether the folder exists afterwards, so one
    // made meanwhile by someone else also counts.
    fs::create_directories(folder, ec);
    return IsDirectory(folder);
}

bool CreateFolder(const std::string& path) {
    if (path.empty()) return false;
    // Mode 0777 is reduced by the process umask; an existing folder counts as success, an existing
    // file of that name does not.
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && IsDirectory(path));
}

bool FolderExists(const std::string& path) {
    if (path.empty()) return false;
    return IsDirectory(path);
}

bool FolderIsEmpty(const std::string& path) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path, ec)) {
        const std::string name = entry.path().filename().string();
        // Hidden subfolders (leading dot) are ignored, so a folder holding only those counts as
        // empty; any file, hidden or not, makes it non-empty.
        if (entry.is_directory(ec) && IsHiddenName(name)) continue;
        return false;
    }
    return true;
}

bool deletedir(const std::string& folder, bool sub) {
    WriteLog("deletedir " + folder + "  sub:" + (sub ? "Ja" : "Nein"));
    // The normalized form carries the trailing "/" that DeleteLevel needs for joining names.
    const std::string normal = NormalizeFolder(folder);
    if (normal.empty() || !IsDirectory(normal)) return false;
    if (!DeleteLevel(normal, sub)) return false;
    // With sub false, subfolders may remain and pass this check; rmdir then decides.
    if (!OnlyEntriesLeft(normal, !sub)) return false;
    const std::uint32_t attrs = platform::FileAttributes(normal);
    if (attrs != platform::kInvalidAttributes && (attrs & platform::kAttrReadOnly))
        platform::SetFileAttributes(normal, attrs & ~platform::kAttrReadOnly);
    return RemoveFolder(normal);
}

void DeleteMatchingFiles(const std::string& mask) {
    const std::string folder = FolderOfPath(mask);
    if (folder.empty()) return;
    const std::string pattern = FileNameOfPath(mask);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Only regular files and links are considered; folders are skipped.
        if (!entry.is_regular_file(ec) && !entry.is_symlink(ec)) continue;
        // FNM_CASEFOLD matches letters in either case; FNM_PERIOD keeps "*" from matching a
        // leading dot, so hidden files survive "*".
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
        const std::string path = folder + name;
        const std::uint32_t attrs = platform::FileAttributes(path);
        if (attrs != platform::kInvalidAttributes && (attrs & platform::kAttrReadOnly))
            platform::SetFileAttributes(path, attrs & ~platform::kAttrReadOnly);
        // A file that cannot be deleted is passed over silently.
        myDeleteFileW(path);
    }
}

bool RemoveFolder(const std::string& path) {
    return !path.empty() && ::rmdir(path.c_str()) == 0;
}

std::string NormalizeFolder(const std::string& path) {
    if (path.empty()) return {};
    // Variables are expanded after trimming, so spaces inside a variable's value stay; trailing
    // NUL characters are then dropped before the slash is added.
    std::string folder = ExpandEnvironment(Trim(path));
    while (!folder.empty() && folder.back() == '\0') folder.pop_back();
    return platform::WithTrailingSlash(folder);
}

std::string FolderOfPath(const std::string& path) {
    std::string text = path;
    // A quoted path keeps only the text inside the quotes: "\"/a b/c\" -x" gives "/a b/"; with no
    // closing quote, everything after the opening one is kept.
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find('"', 1);
        text = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    const size_t slash = text.rfind('/');
    // The result keeps its trailing "/", and a path without "/" gives "".
    return slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
}

std::string FileNameOfPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    // With no "/", the whole path is the name; a path ending in "/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SafeFileName(const std::string& name, const std::string& replacement) {
    std::string out;
    for (const char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            out += replacement;
        else
            out += c;
    }
    return Trim(out);
}

}  // namespace tavo
