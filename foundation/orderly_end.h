#pragma once

#include <functional>

namespace tavo {

// Ends the program without the close question: sets Terminating and calls the hook the main
// window installs (it closes itself). Without one (tests, unattended runs) only the flag is set.
void OrderlyEnd();

// Installs the hook and gives back the one it replaces.
std::function<void()> SetOrderlyEndHook(std::function<void()> hook);

}  // namespace tavo
