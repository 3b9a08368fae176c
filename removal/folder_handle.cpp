/*
 * Gives FolderHandle its operations on a held descriptor. Open resolves a path once, and Below
 * walks down one plain part at a time with openat and O_NOFOLLOW. KindOf, Names and the two
 * removals then name entries relative to that descriptor, so no path text is resolved again after
 * the first open. Each removal checks the entry's kind with fstatat before unlinkat picks the file
 * or folder form.
 */
#include "removal/folder_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace tavo {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One entry's own name: never a path that could pass through a link on its way.
bool PlainName(const std::string& name) {
    // A name such as "a/b" or ".." fails here, so KindOf reports it Missing and neither removal
    // touches it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

// Example: "a//./b/" gives {"a","b"}. The loop runs while start <= size, so a trailing "/" yields
// one last empty part, which is dropped. An empty string gives no parts and true.
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        start = end + 1;
    }
    return true;
}

FolderHandle FolderHandle::Open(const std::string& path, bool followLast) {
    if (path.empty()) return {};
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // With followLast false, open fails when the last part is a link.
    const int flags = kFolderFlags | (followLast ? 0 : O_NOFOLLOW);
    return FolderHandle(platform::UniqueFd(::open(text.c_str(), flags)));
}

FolderHandle FolderHandle::Below(const std::string& relative) const {
    std::vector<std::string> parts;
    if (!Valid() || !SplitRelative(relative, parts)) return {};
    // The walk starts from a duplicate, so this handle keeps its own descriptor, and Below(".")
    // returns an independent handle to the same folder.
    platform::UniqueFd current(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    for (const std::string& part : parts) {
        // A failed openat leaves current invalid, which ends the walk; after the last part it is
        // returned as is.
        if (!current.valid()) return {};
        current =
            platform::UniqueFd(::openat(current.get(), part.c_str(), kFolderFlags | O_NOFOLLOW));
    }
    return FolderHandle(std::move(current));
}

EntryKind FolderHandle::KindOf(const std::string& name) const {
    struct stat st {};
    if (!Valid() || !PlainName(name) ||
        ::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Missing;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISLNK(st.st_mode)) return EntryKind::Link;
    return EntryKind::Other;
}

std::vector<std::string> FolderHandle::Names() const {
    std::vector<std::string> names;
    if (!Valid()) return names;
    // The listing reads through its own descriptor, which closedir closes.
    const int copy = ::openat(fd_.get(), ".", kFolderFlags);
    if (copy < 0) return names;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
    // fdopendir failed, so copy is not owned by a DIR and is closed here.
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

bool FolderHandle::RemoveEntry(const std::string& name) const {
    const EntryKind kind = KindOf(name);
    // The kind is read without following, so a link is unlinked itself; folders are left to
    // RemoveFolder.
    if (kind == EntryKind::Missing || kind == EntryKind::Folder) return false;
    return ::unlinkat(fd_.get(), name.c_str(), 0) == 0;
}

bool FolderHandle::RemoveFolder(const std::string& name) const {
    // AT_REMOVEDIR fails on a folder that is not empty, which yields false.
    return KindOf(name) == EntryKind::Folder &&
           ::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace tavo
