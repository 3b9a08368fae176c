#pragma once

#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace tavo {

// What one entry of a folder is, seen without following it.
enum class EntryKind { Missing, Folder, Link, Other };

// A folder held open by its descriptor. The removal deletes only through such handles: every
// entry is reached from the folder above it, and no folder below the first is ever opened
// through a link, so an account that swaps a folder for a link during the run cannot steer a
// deletion out of the tree.
class FolderHandle {
  public:
    FolderHandle() = default;

    // The folder at path; with followLast false a link as its last part is refused.
    static FolderHandle Open(const std::string& path, bool followLast);

    // A folder below this one, part by part ("a/b/"), none of the parts a link and none of
    // them ".."; invalid when one is missing, is not a folder or is a link.
    FolderHandle Below(const std::string& relative) const;

    bool Valid() const { return fd_.valid(); }
    // Names are single entries of this folder; a name with "/" counts as missing.
    EntryKind KindOf(const std::string& name) const;
    std::vector<std::string> Names() const;
    bool IsEmpty() const { return Valid() && Names().empty(); }

    // Deletes an entry that is not a folder (a link goes itself, never what it names).
    bool RemoveEntry(const std::string& name) const;
    // Removes an empty folder; a link in its place is left alone.
    bool RemoveFolder(const std::string& name) const;

  private:
    explicit FolderHandle(platform::UniqueFd fd) : fd_(std::move(fd)) {}
    platform::UniqueFd fd_;
};

// Splits a relative path into its parts; empty parts and "." are dropped. Nothing when a part
// is "..".
bool SplitRelative(const std::string& relative, std::vector<std::string>& parts);

}  // namespace tavo
