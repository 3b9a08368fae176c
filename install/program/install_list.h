#pragma once

#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace tavo {

// The uninstall list install.log as the installation builds it (the format and its reader:
// removal/install_log.h): "Pfad " + folder and "Datei " + file lines, in the order they
// were added, CR LF after every line.
//
// Bound to its file (Open), the list is on the disk from the start and every line is
// appended the moment it is added, before the file it names is written: an installation
// killed at any moment leaves a list that names everything it wrote. A power cut keeps only
// what was flushed: Durable brings the lines added so far to the disk, and the writers call
// it before the files those lines name take their names. The lines of a list already there
// (an earlier, perhaps interrupted, run into the same folder) are kept, and a line is listed
// once.
class TInstallList {
  public:
    // Binds the list to path: takes over the whole lines the file holds, rewrites it with
    // them and appends from then on. False when the file cannot be written; the list then
    // stays in memory until SaveToFile.
    bool Open(const std::string& path);

    void AddFolder(const std::string& folder) { Add("Pfad " + folder); }
    void AddFile(const std::string& file) { Add("Datei " + file); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Flushes the lines added since the last flush; false when the list is not bound or a
    // line could not be written or flushed (the list then stays unusable for the run).
    bool Durable();
    // Why the list failed, as a step line's text: the full or read-only disk named, else
    // "Konnte Datei ... nicht speichern.".
    std::string FailureText() const;

    // Flushes the bound file and its folder to the disk: before an uninstall entry claims
    // what the list names. False when the list is not bound or the flush failed.
    bool Sync();

    // Writes the list whole or not at all (a new file beside it, renamed over it), flushed
    // with its folder. A list bound to path stays bound to the new file.
    bool SaveToFile(const std::string& path);

  private:
    void Add(const std::string& line);
    bool Bind(const std::string& path);

    std::vector<std::string> lines_;
    void Broken(int error);

    std::string path_;
    platform::UniqueFd fd_;
    bool unsynced_ = false;
    int error_ = 0;
};

}  // namespace tavo
