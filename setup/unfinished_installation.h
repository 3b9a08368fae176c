#pragma once

#include <string>
#include <string_view>

namespace tavo {

// An installation records itself in its uninstall entry before it creates anything: the
// entry is made with the folder, the uninstaller's command and the mark "InstallationLaeuft",
// which goes only when the installation has finished. A run killed at any moment thus leaves
// an entry that the removal finds and that a new installation completes instead of taking
// it for a finished one.
struct InstallationRecord {
    std::string_view key;  // the uninstall key under HKEY_LOCAL_MACHINE
    std::string folder;    // with trailing "/"
    std::string displayName;
    std::string uninstallString;
};

// Makes or refreshes the entry, the mark first. "Installiert" (the date) only when the entry
// is new. False when the entry could not be written, with the step line's text in *failure.
bool RecordInstallationStart(const InstallationRecord& record, std::string* failure = nullptr);

// An update marks the existing entry "UpdateLaeuft" before it replaces anything; a new run
// over a marked entry updates again, whatever version the program file already has.
// False, with the step line's text in *failure, when the mark could not be written.
bool RecordUpdateStart(std::string_view key, std::string* failure = nullptr);

// Takes the marks away: the installation or update under key is complete. False when they
// stay, with the step line's text in *failure.
bool RecordInstallationEnd(std::string_view key, std::string* failure = nullptr);

// True when the entry under key carries the installation's mark.
bool InstallationUnfinished(std::string_view key);

// True when the entry under key carries the update's mark.
bool UpdateUnfinished(std::string_view key);

}  // namespace tavo
