#include "removal/install_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "foundation/log.h"
#include "foundation/text.h"
#include "payload/whole_file.h"
#include "platform/desktop_user.h"
#include "platform/folders.h"
#include "platform/root.h"
#include "platform/unique_fd.h"
#include "removal/folder_handle.h"
#include "removal/product_links.h"
#include "setup/step_list.h"
#include "setup/stop_with_message.h"

namespace tavo {
namespace {

// The special folders that hold the product's links, and their menu-group subfolder.
constexpr std::array kLinkFolderNumbers{2, 7, 16, 23, 24, 25};
constexpr char kMenuGroupFolder[] = "WEXA";
// Far above any list the installation writes; a longer file is not a list of ours.
constexpr off_t kMaxListBytes = 16 * 1024 * 1024;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "." and ".." resolved by the text alone; "/" at the end kept.
std::string Normal(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// The rest of path when it lies inside folder (both normal, folder with "/" at the end).
std::optional<std::string> RelativeTo(const std::string& path, const std::string& folder) {
    if (path.compare(0, folder.size(), folder) == 0) return path.substr(folder.size());
    if (path + "/" == folder) return std::string();
    return std::nullopt;
}

// A folder opened together with the folder above it, which removing it needs.
struct Base {
    std::string path;  // normal, with "/" at the end
    FolderHandle handle;
    FolderHandle parent;
    std::string name;
};

Base OpenBase(const std::string& folder) {
    Base base;
    base.path = platform::WithTrailingSlash(Normal(folder));
    const std::string bare = WithoutTrailingSlashes(base.path);
    const size_t slash = bare.rfind('/');
    base.handle = FolderHandle::Open(base.path, true);
    if (slash != std::string::npos && bare != "/") {
        base.parent = FolderHandle::Open(bare.substr(0, slash + 1), true);
        base.name = bare.substr(slash + 1);
    }
    return base;
}

// Where an entry below base is: the folder that holds it (reached without links) and its
// name. What stopped the walk is told in kind: a link or a file in the way, or nothing there.
struct Place {
    FolderHandle holder;
    std::string name;
    EntryKind blockedBy = EntryKind::Folder;  // Folder: the holder was reached
};

std::optional<Place> PlaceOf(const Base& base, const std::string& relative) {
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts)) return std::nullopt;
    Place place;
    if (parts.empty()) {
        if (!base.parent.Valid()) {
            place.blockedBy = EntryKind::Missing;
            return place;
        }
        place.holder = base.parent.Below(".");
        place.name = base.name;
        return place;
    }
    place.holder = base.handle.Below(".");
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const EntryKind kind = place.holder.KindOf(parts[i]);
        if (kind != EntryKind::Folder) {
            place.blockedBy = kind;
            return place;
        }
        place.holder = place.holder.Below(parts[i]);
        if (!place.holder.Valid()) {
            place.blockedBy = EntryKind::Missing;
            return place;
        }
    }
    place.name = parts.back();
    return place;
}

// What a killed run of ours was writing (a file under the setup's temporary name whose process
// is gone) goes with the folder it lies in: no list can name it.
void RemoveLeftoverTemporaries(const FolderHandle& dir, const std::string& shown) {
    for (const std::string& entry : dir.Names())
        if (IsLeftoverTemporaryName(entry) && dir.KindOf(entry) == EntryKind::Other &&
            dir.RemoveEntry(entry))
            WriteLog("Rest eines abgebrochenen Laufs gelöscht: " + shown + entry);
}

// Removes the folders that are empty, from the folder of relative upward, base included.
void RemoveEmptyFoldersUpward(const Base& base, const std::string& relative) {
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts) || parts.empty()) return;
    parts.pop_back();  // the file itself
    for (;;) {
        std::string folder;
        for (const std::string& part : parts) folder += part + "/";
        const auto place = PlaceOf(base, folder);
        if (!place || place->blockedBy != EntryKind::Folder) return;
        const FolderHandle dir = place->holder.Below(place->name);
        RemoveLeftoverTemporaries(dir, base.path + folder);
        if (!dir.IsEmpty() || !place->holder.RemoveFolder(place->name)) return;
        WriteLog("deletedir " + base.path + folder);
        if (parts.empty()) return;
        parts.pop_back();
    }
}

// Deletes base + relative, which is not a folder, with its step lines, then the folders it
// left empty up to base when cleanUp is set. True when it is gone or was never there.
bool DeleteBelow(const Base& base, const std::string& relative, const std::string& shown,
                 bool cleanUp) {
    const auto place = PlaceOf(base, relative);
    if (!place || place->blockedBy != EntryKind::Folder) return true;
    const EntryKind kind = place->holder.KindOf(place->name);
    if (kind == EntryKind::Missing || kind == EntryKind::Folder) return true;
    AddStep(shown + " löschen", kStepNone);
    const bool deleted = place->holder.RemoveEntry(place->name);
    WriteLog("myDeleteFileW:" + shown + " :" + (deleted ? "yes" : "no"));
    AddStep(deleted ? "+Ok" : "+fehlgeschlagen", deleted ? kStepOk : kStepOpen);
    if (cleanUp) RemoveEmptyFoldersUpward(base, relative);
    return deleted;
}

// The tree below holder/name as RemoveDirectoryTree describes it.
bool RemoveTree(const FolderHandle& holder, const std::string& name, const std::string& shown) {
    const FolderHandle dir = holder.Below(name);
    if (!dir.Valid()) return false;
    RemoveLeftoverTemporaries(dir, shown);
    for (const std::string& entry : dir.Names()) {
        if (dir.KindOf(entry) != EntryKind::Folder) return false;  // a file or link keeps it
        if (!RemoveTree(dir, entry, shown + entry + "/")) return false;
    }
    if (holder.RemoveFolder(name)) {
        WriteLog("deletedir " + shown);
        AddStep("%a gelöscht.|" + shown, kStepOk);
    } else {
        AddStep("Verzeichnis %a ist nicht leer|" + shown, kStepOpen);
    }
    return true;
}

struct ListText {
    ListResult state = ListResult::Done;
    std::vector<std::string> lines;
};

// A line the installation can have written: no control character but the tab.
bool CleanLine(const std::string& line) {
    return std::none_of(line.begin(), line.end(), [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

ListText ReadList(const std::string& file) {
    ListText text;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT) {
        text.state = ListResult::Missing;
        return text;
    }
    // A list that is a link is not the one the installation wrote.
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    text.state = ListResult::Unusable;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxListBytes)
        return text;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return text;
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
        if (content.size() > static_cast<size_t>(kMaxListBytes)) return text;
    }
    for (size_t start = 0; start < content.size();) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!CleanLine(line)) return text;
        text.lines.push_back(std::move(line));
        start = end + 1;
    }
    text.state = ListResult::Done;
    return text;
}

// The link folder an entry outside the list's folder lies in, when it is one of the folders
// the installation puts links into and its name is one of the product's links.
struct LinkPlace {
    std::string folder;  // the special folder, normal, "/" at the end
    bool inGroup = false;
};

std::optional<LinkPlace> LinkPlaceOf(const std::string& normalPath) {
    const size_t slash = normalPath.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string folder = normalPath.substr(0, slash + 1);
    const std::string name = normalPath.substr(slash + 1);
    for (const int number : kLinkFolderNumbers) {
        const std::string special = platform::SpecialFolderPath(number);
        if (special.empty()) continue;
        LinkPlace place{platform::WithTrailingSlash(Normal(special)), false};
        if (folder != place.folder) {
            if (folder != place.folder + kMenuGroupFolder + "/") continue;
            place.inGroup = true;
        }
        const auto names = ProductLinkNames(place.inGroup);
        if (std::find(names.begin(), names.end(), name) != names.end()) return place;
    }
    return std::nullopt;
}

struct ListContext {
    Base base;
    std::string keep;  // relative to the base, "/" at the end; empty for none
    bool ok = true;
};

// The path a line names: a bare or relative name counts from the list's folder.
std::string ListedPath(const ListContext& context, const std::string& text) {
    if (!text.empty() && text[0] == '/') return text;
    return context.base.path + text;
}

void RefuseOutside(ListContext& context, const std::string& shown) {
    AddStep("%a nicht gelöscht (außerhalb des Installationsverzeichnisses)|" + shown, kStepOpen);
    context.ok = false;
}

bool Kept(const ListContext& context, const std::string& relative) {
    return !context.keep.empty() &&
           platform::WithTrailingSlash(relative).compare(0, context.keep.size(), context.keep) == 0;
}

void HandleFolderLine(ListContext& context, const std::string& shown) {
    const auto relative = RelativeTo(platform::WithTrailingSlash(Normal(shown)), context.base.path);
    if (!relative) return RefuseOutside(context, shown);
    const auto place = PlaceOf(context.base, *relative);
    if (!place) return RefuseOutside(context, shown);
    if (place->blockedBy == EntryKind::Link) return RefuseOutside(context, shown);
    if (place->blockedBy != EntryKind::Folder) return;  // nothing left there
    const EntryKind kind = place->holder.KindOf(place->name);
    // The entry itself, never what a link names: a link is no folder of ours.
    if (kind == EntryKind::Link) return RefuseOutside(context, shown);
    if (kind != EntryKind::Folder || Kept(context, *relative)) return;
    // Kept for a file below it is as meant; an emptied folder that stays is a failure.
    if (RemoveTree(place->holder, place->name, platform::WithTrailingSlash(shown)) &&
        place->holder.KindOf(place->name) == EntryKind::Folder)
        context.ok = false;
}

// What became of a link deleted by the account whose folder holds it.
constexpr char kLinkMissing[] = "fehlt";

// A link in a desktop user's folder goes as that user, never by root: the child reports
// whether it went, the step lines are the parent's.
void DeleteLinkAsOwner(ListContext& context, const LinkPlace& link, const std::string& relative,
                       const std::string& shown) {
    std::string outcome;
    const bool deleted = platform::AsOwnerOf(
        link.folder,
        [&](const platform::UserIds&, std::string& why) {
            Base special;
            special.path = link.folder;
            special.handle = FolderHandle::Open(link.folder, false);
            const auto place = PlaceOf(special, relative);
            const EntryKind kind = place && place->blockedBy == EntryKind::Folder
                                       ? place->holder.KindOf(place->name)
                                       : EntryKind::Missing;
            if (kind == EntryKind::Missing || kind == EntryKind::Folder) {
                why = kLinkMissing;
                return false;
            }
            return place->holder.RemoveEntry(place->name);
        },
        &outcome);
    if (!deleted && outcome == kLinkMissing) return;
    AddStep(shown + " löschen", kStepNone);
    WriteLog("myDeleteFileW:" + shown + " :" + (deleted ? "yes" : "no"));
    AddStep(deleted ? "+Ok" : "+fehlgeschlagen", deleted ? kStepOk : kStepOpen);
    if (!deleted) context.ok = false;
}

void HandleLinkLine(ListContext& context, const std::string& normal, const std::string& shown) {
    const auto link = LinkPlaceOf(normal);
    if (!link) return RefuseOutside(context, shown);
    if (!link->inGroup && platform::OwnerOfFilesIn(link->folder) != platform::EffectiveUser())
        return DeleteLinkAsOwner(context, *link, normal.substr(link->folder.size()), shown);
    // A link folder, or a menu group folder, that is itself a link is not entered.
    Base special;
    special.path = link->folder;
    special.handle = FolderHandle::Open(link->folder, false);
    if (!special.handle.Valid()) {
        if (::access(link->folder.c_str(), F_OK) == 0) RefuseOutside(context, shown);
        return;
    }
    const std::string relative = normal.substr(link->folder.size());
    // The special folder stays; the menu group's folder may go with its last link.
    if (!link->inGroup) {
        if (!DeleteBelow(special, relative, shown, false)) context.ok = false;
        return;
    }
    Base group;
    group.path = link->folder + kMenuGroupFolder + "/";
    group.parent = special.handle.Below(".");
    group.name = kMenuGroupFolder;
    group.handle = special.handle.Below(kMenuGroupFolder);
    if (!group.handle.Valid()) {
        if (special.handle.KindOf(kMenuGroupFolder) == EntryKind::Link)
            RefuseOutside(context, shown);
        return;
    }
    if (!DeleteBelow(group, relative.substr(group.path.size() - link->folder.size()), shown, true))
        context.ok = false;
}

void HandleFileLine(ListContext& context, const std::string& shown) {
    const std::string normal = Normal(shown);
    const auto relative = RelativeTo(normal, context.base.path);
    if (!relative) return HandleLinkLine(context, normal, shown);
    const auto place = PlaceOf(context.base, *relative);
    if (!place || place->blockedBy == EntryKind::Link) return RefuseOutside(context, shown);
    if (place->blockedBy != EntryKind::Folder || Kept(context, *relative)) return;
    if (!DeleteBelow(context.base, *relative, shown, true)) context.ok = false;
}

}  // namespace

ListResult RemoveByInstallLog(const std::string& file, const std::string& keepFolder) {
    const ListText list = ReadList(file);
    if (list.state == ListResult::Missing) {
        StopWithMessage("Die Datei \"%a\" existiert nicht.|" + file, false);
        return ListResult::Missing;
    }
    const size_t slash = file.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
    // A list named relative to the working folder lies there; its lines count from there.
    std::error_code ec;
    if (folder.empty() || folder[0] != '/')
        folder = platform::WithTrailingSlash(std::filesystem::current_path(ec).string()) + folder;
    ListContext context;
    context.base = OpenBase(folder);
    // Everything lies inside the root folder: a list there bounds nothing.
    if (list.state == ListResult::Unusable || ec || context.base.path == "/") {
        AddStep(
            "Die Liste %a ist beschädigt oder nicht lesbar; nach ihr wurde nichts gelöscht|" + file,
            kStepError);
        return ListResult::Unusable;
    }
    if (!keepFolder.empty()) {
        const auto keep =
            RelativeTo(platform::WithTrailingSlash(Normal(keepFolder)), context.base.path);
        if (keep) context.keep = *keep;
    }
    for (auto line = list.lines.rbegin(); line != list.lines.rend(); ++line) {
        if (StartsWithCI(*line, "Pfad ")) {
            const std::string text = line->substr(5);
            if (!text.empty()) HandleFolderLine(context, ListedPath(context, text));
        } else if (StartsWithCI(*line, "Datei ")) {
            const std::string text = line->substr(6);
            if (!text.empty()) HandleFileLine(context, ListedPath(context, text));
        }
    }
    const std::string listName = file.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!DeleteBelow(context.base, listName, context.base.path + listName, true))
        context.ok = false;
    return context.ok ? ListResult::Done : ListResult::Incomplete;
}

bool ProcessInstallLog(const std::string& file, const std::string& keepFolder) {
    return RemoveByInstallLog(file, keepFolder) == ListResult::Done;
}

bool DeleteListedFile(const std::string& path, const std::string& floor) {
    if (path.empty()) return true;
    const std::string normal = Normal(path);
    const std::optional<std::string> below =
        floor.empty() ? std::nullopt
                      : RelativeTo(normal, platform::WithTrailingSlash(Normal(floor)));
    const size_t slash = normal.rfind('/');
    const Base base =
        below ? OpenBase(floor)
              : OpenBase(slash == std::string::npos ? "./" : normal.substr(0, slash + 1));
    const std::string relative =
        below ? *below : normal.substr(slash == std::string::npos ? 0 : slash + 1);
    return DeleteBelow(base, relative, path, below.has_value());
}

bool RemoveDirectoryTree(const std::string& dir) {
    const Base base = OpenBase(dir);
    if (!base.parent.Valid()) return false;
    return RemoveTree(base.parent, base.name, dir);
}

}  // namespace tavo
