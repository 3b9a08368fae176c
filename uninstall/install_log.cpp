#include "uninstall/install_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/file_ops.h"
#include "foundation/folder_ops.h"
#include "foundation/log.h"
#include "foundation/text.h"
#include "platform/file_info.h"
#include "platform/folders.h"
#include "platform/names.h"
#include "platform/root.h"
#include "shell/step_list.h"
#include "shell/stop_with_message.h"

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The special folders that hold the product's links, and their product-line subfolder.
constexpr std::array kLinkFolderNumbers{2, 7, 16, 23, 24};
constexpr char kProductLineFolder[] = "WEXA/";

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsRealDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder's path with every link resolved, with "/" at the end; empty when it is missing.
std::string RealFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    if (folder.empty() || !::realpath(folder.c_str(), resolved)) return {};
    return platform::WithTrailingSlash(resolved);
}

bool IsWithin(const std::string& realPath, const std::string& realFolder) {
    return !realFolder.empty() && realPath.compare(0, realFolder.size(), realFolder) == 0;
}

// Where a listed entry really lies: its folder resolved, its own name kept (a link is
// deleted itself, never what it points to). Empty when its folder does not exist.
std::string RealLocation(const std::string& path) {
    std::string text = path;
    const bool folder = !text.empty() && text.back() == '/';
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const std::string name = FileNameOfPath(text);
    if (name == "." || name == "..") return RealFolder(text);
    const std::string parent = RealFolder(FolderOfPath(text));
    if (parent.empty()) return {};
    return parent + name + (folder ? "/" : "");
}

// A link of the product in one of the link folders, where the installation puts them.
std::optional<std::string> LinkFolderOf(const std::string& realPath) {
    if (!EndsWithCI(realPath, platform::kLinkExtension)) return std::nullopt;
    const std::string folder = FolderOfPath(realPath);
    for (const int number : kLinkFolderNumbers) {
        const std::string special = RealFolder(platform::SpecialFolderPath(number));
        if (special.empty()) continue;
        if (folder == special) return std::string();
        if (folder == special + kProductLineFolder) return folder;
    }
    return std::nullopt;
}

struct ListContext {
    std::string folder;      // the folder that holds the list, as written
    std::string realFolder;  // the same with its links resolved
    std::string realKeep;    // a folder whose entries stay, resolved; empty for none
    bool ok = true;
};

// The path a line names: a bare or relative name counts from the list's folder.
std::string ListedPath(const ListContext& context, const std::string& text) {
    if (!text.empty() && text[0] == '/') return text;
    return context.folder + text;
}

void RefuseOutside(ListContext& context, const std::string& path) {
    AddStep("%a nicht gelöscht (außerhalb des Installationsverzeichnisses)|" + path, kStepOpen);
    context.ok = false;
}

void HandleFolderLine(ListContext& context, const std::string& path) {
    const std::string real = RealLocation(platform::WithTrailingSlash(path));
    if (real.empty() || !IsRealDirectory(path)) return;  // nothing left to remove
    if (!IsWithin(real, context.realFolder)) return RefuseOutside(context, path);
    if (IsWithin(real, context.realKeep)) return;
    const std::string dir = platform::WithTrailingSlash(path);
    // Kept for a file below it is as meant; an emptied folder that stays is a failure.
    if (RemoveDirectoryTree(dir) && IsRealDirectory(dir)) context.ok = false;
}

void HandleFileLine(ListContext& context, const std::string& path) {
    if (!Exists(path)) return;
    const std::string real = RealLocation(path);
    if (!real.empty() && IsWithin(real, context.realFolder)) {
        if (IsWithin(real, context.realKeep)) return;
        if (!DeleteListedFile(path, context.folder)) context.ok = false;
        return;
    }
    const auto linkFolder = LinkFolderOf(real);
    if (!linkFolder) return RefuseOutside(context, path);
    // The product-line folder may go with its last link; the special folder stays.
    if (!DeleteListedFile(real, *linkFolder)) context.ok = false;
}

std::vector<std::string> ReadLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Removes the empty folders from folder upward, up to and including floor.
void RemoveEmptyFoldersUpTo(std::string folder, const std::string& floor) {
    if (floor.empty() || floor == "/") return;
    while (folder.size() >= floor.size() && folder.compare(0, floor.size(), floor) == 0 &&
           folder.find('/') != std::string::npos && FolderIsEmpty(folder) && RemoveFolder(folder)) {
        std::string up = folder.substr(0, folder.size() - 1);
        folder = FolderOfPath(up);
    }
}

}  // namespace

bool ProcessInstallLog(const std::string& file, const std::string& keepFolder) {
    if (!FileExistsW(file)) {
        StopWithMessage("Die Datei \"%a\" existiert nicht.|" + file, false);
        return false;
    }
    ListContext context;
    context.folder = FolderOfPath(file);
    if (context.folder.empty()) context.folder = "./";
    context.realFolder = RealFolder(context.folder);
    if (!keepFolder.empty()) context.realKeep = RealFolder(keepFolder);
    const std::vector<std::string> lines = ReadLines(file);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (StartsWithCI(*line, "Pfad ")) {
            const std::string text = line->substr(5);
            if (!text.empty()) HandleFolderLine(context, ListedPath(context, text));
        } else if (StartsWithCI(*line, "Datei ")) {
            const std::string text = line->substr(6);
            if (!text.empty()) HandleFileLine(context, ListedPath(context, text));
        }
    }
    if (!DeleteListedFile(file, context.folder)) context.ok = false;
    return context.ok;
}

bool DeleteListedFile(const std::string& path, const std::string& floor) {
    if (path.empty() || !Exists(path) || IsRealDirectory(path)) return true;
    AddStep(path + " löschen", kStepNone);
    const bool deleted = myDeleteFileW(path);
    AddStep(deleted ? "+Ok" : "+fehlgeschlagen", deleted ? kStepOk : kStepOpen);
    RemoveEmptyFoldersUpTo(FolderOfPath(path), floor);
    return deleted;
}

bool RemoveDirectoryTree(const std::string& dir) {
    bool result = true;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; result && !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string path = dir + name;
        if (!IsRealDirectory(path)) {
            result = false;  // a file (or a link) keeps the tree
            break;
        }
        const std::uint32_t attrs = platform::FileAttributes(path);
        if (attrs != platform::kInvalidAttributes && (attrs & platform::kAttrReadOnly))
            platform::SetFileAttributes(path, platform::kAttrDirectory);
        if (!RemoveDirectoryTree(path + "/")) result = false;
    }
    if (!result) return false;
    if (RemoveFolder(dir)) {
        AddStep("%a gelöscht.|" + dir, kStepOk);
    } else {
        AddStep("Verzeichnis %a ist nicht leer|" + dir, kStepOpen);
    }
    return true;
}

}  // namespace tavo
