#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavo::platform {

// The file names of the running processes (the program file's base name, or the kernel's
// command name where the program file cannot be read). Empty when there are more than
// `limit` processes.
std::optional<std::vector<std::string>> RunningProcessFileNames(size_t limit);

// Whether a process of that file name runs for the display given: its environment names the
// display, or its command line does ("-display"). A server of another user's or another
// test's display is not one for this display.
bool ProcessRunsForDisplay(const std::string& fileName, const std::string& display);

}  // namespace tavo::platform
