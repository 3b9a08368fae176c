#pragma once

#include <string>

namespace tavo::platform {

// Writes text to path through a new file beside it (made without following links, with the
// given mode whatever the umask) that is renamed over it, so readers see the old file or the
// new one, never a part; false when it cannot be written.
bool ReplaceFileText(const std::string& path, const std::string& text, unsigned mode);

// While it lives, the files this process creates are its owner's alone (umask 077), for
// writers that know no mode of their own. The system runs on one thread, so no other file
// is created meanwhile.
class PrivateFileCreation {
  public:
    PrivateFileCreation();
    ~PrivateFileCreation();
    PrivateFileCreation(const PrivateFileCreation&) = delete;
    PrivateFileCreation& operator=(const PrivateFileCreation&) = delete;

  private:
    unsigned previous_;
};

}  // namespace tavo::platform
