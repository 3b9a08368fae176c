#pragma once

#include <string>

namespace tavo {

// The chosen folder, or chosen + suffix when it lacks the suffix (compared in upper case)
// and the user takes the suggestion.
std::string SuggestInstallDirectory(const std::string& suffix, const std::string& chosen);

}  // namespace tavo
