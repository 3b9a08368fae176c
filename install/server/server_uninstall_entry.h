#pragma once

#include <string>

namespace tavo {

namespace platform {
class Registry;
}

// The entry's display name and the command that removes the server of serverDir.
inline constexpr char kServerDisplayName[] = "MySQL";
std::string ServerUninstallCommand(const std::string& serverDir);

// Writes the server's uninstall entry "MySQL5" under HKEY_LOCAL_MACHINE: "Installiert" (the
// date) only when the key is new, "DisplayName", "UninstallString" and "Pfad" when they
// differ. The step line is ok, and the result true, only when every write succeeded and the
// entry reads "MySQL" afterwards; otherwise an error line names the cause.
bool RegisterServerUninstallEntry(const std::string& serverDir);

// Writes a string value unless the open key already holds exactly that value; false when the
// write failed.
bool WriteValueIfChanged(platform::Registry& key, const std::string& name,
                         const std::string& value);

}  // namespace tavo
