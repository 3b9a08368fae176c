#pragma once

#include <string>

namespace tavo {

// "Protokoll speichern" of both wizards: copies this run's log file to the file the user chose
// and opens the copy. False when the copy failed; each wizard tells the user in its own words.
bool SaveRunLogCopy(const std::string& file);

}  // namespace tavo
