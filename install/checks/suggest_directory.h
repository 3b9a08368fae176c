#pragma once

#include <string>

namespace tavo {

// The chosen folder, or chosen + suffix when it lacks the suffix (compared in upper case)
// and the user takes the suggestion.
std::string SuggestInstallDirectory(const std::string& suffix, const std::string& chosen);

// The server folder's tail as the default has it (ProgramFilesDir + shortName + "/MYSQL/").
std::string ServerFolderTail(const std::string& shortName);

// The suggestion for the server folder: a folder that ends like the default or in the
// service's name (shortName + "/MySQL5/") is taken as it is; any other is offered the
// default's tail, so the setup never proposes a folder the default itself would not.
std::string SuggestServerDirectory(const std::string& shortName, const std::string& chosen);

}  // namespace tavo
