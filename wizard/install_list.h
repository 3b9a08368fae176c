#pragma once

#include <string>
#include <vector>

namespace tavo {

// The uninstall list install.log as the program installation builds it (the format and its
// reader: uninstall/install_log.h): "Pfad " + folder and "Datei " + file lines, in the
// order they were added, saved with CR LF after every line.
class TInstallList {
  public:
    void AddFolder(const std::string& folder) { lines_.push_back("Pfad " + folder); }
    void AddFile(const std::string& file) { lines_.push_back("Datei " + file); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Writes the list whole or not at all (a new file beside it, renamed over it).
    bool SaveToFile(const std::string& path) const;

  private:
    std::vector<std::string> lines_;
};

}  // namespace tavo
