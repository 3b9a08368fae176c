#pragma once

#include <string>

namespace tavo {

// Writes, reads back and deletes folder + "test.txt"; the folder ends with "/". Empty when
// all went well, else "Schreibfehler", "Lesefehler" or "Prüfwert stimmt nicht überein".
// The file is made new and opened without following links: a link or file left under that
// name is removed (not what it points to) before the probe.
std::string TestDirectoryAccess(const std::string& folder);

// The same for the setup's temporary folder, which must also be the user's alone:
// "Verzeichnis gehört nicht allein dem Benutzer" when it exists and is not.
std::string TestTempDirectoryAccess(const std::string& folder);

// Only the second half, without writing: for a removal, which must start on a full disk.
std::string TempDirectoryProblem(const std::string& folder);

}  // namespace tavo
