#pragma once

namespace tavo {

// Gives the startup report the facts of the display the program runs on.
void InstallScreenQuery();

}  // namespace tavo
