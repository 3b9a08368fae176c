#pragma once

#include <string>
#include <vector>

namespace tavo {

// A run without a window never asks for a password: without root on the real system it ends
// at once with this refusal (a message text with its values), which names the commands that
// run it as root. args are the program's arguments without its own path.
std::string UnattendedWithoutRootText(const std::string& program,
                                      const std::vector<std::string>& args);

}  // namespace tavo
