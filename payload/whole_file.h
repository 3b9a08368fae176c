#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// A file read or written as a whole. Writing goes to a new file beside the target (a short
// name of its own, made without following links) whose length and checksum are read back
// before it replaces the target, so a failure never leaves a partial file or destroys an
// existing one. A folder at the target is an error and stays. A replaced file keeps its
// permissions; a new program image becomes executable.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// A name for a new file in the folder of path, short whatever the length of path's own name:
// the folder + ".tavo" + process + "-" + running number + ".tmp".
std::string TemporaryNameBeside(const std::string& path);

// Deletes the temporary files that a run which no longer lives left in folder (a process
// killed while it wrote); links and files of running processes stay.
void RemoveStaleTemporaries(const std::string& folder);

// True for a temporary name of the form above whose process no longer lives.
bool IsLeftoverTemporaryName(std::string_view name);

// Makes the names in folder durable (after renames into it). False when it cannot.
bool SyncFolder(const std::string& folder);

// Puts a complete temporary file in place of path: the given permission bits (mode >= 0),
// else those of a file it replaces, a program image made executable where it may be read;
// then the rename. False (and the temporary file gone) when path is a folder or the rename
// fails.
bool PutInPlace(const std::string& temporary, const std::string& path, bool programImage,
                int mode = -1);

}  // namespace tavo
